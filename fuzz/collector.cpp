// The collector file: any bytes read in chunks of any size give the same
// lines, without NUL or line ends; valid UTF-8 is read as such; and every
// line splits into a code and a quantity that keep all of its characters but
// the semicolons, in order.

#include "fuzz_check.h"
#include "inventory/core/collector_file.h"

#include <QBuffer>
#include <QStringDecoder>

#include <cstdint>

using namespace orvela;

namespace {

QStringList readLines(const QByteArray& bytes, qsizetype chunk) {
    QByteArray copy(bytes);
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    CollectorReader reader(device, chunk);
    QStringList lines;
    QString line;
    while (reader.next(&line))
        lines << line;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = readLines(bytes, 1 << 20);
    const qsizetype chunk = size > 0 ? data[0] % 7 + 1 : 1;
    FUZZ_CHECK(readLines(bytes, chunk) == lines, "chunks of %lld bytes read other lines",
               qlonglong(chunk));

    // Text up to a NUL that is valid UTF-8 is read as such, byte order marks left out.
    const qsizetype nul = bytes.indexOf('\0');
    QByteArray head = nul < 0 ? bytes : bytes.left(nul);
    const bool utf8 = QString::fromUtf8(head).toUtf8() == head;
    if (utf8 && head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    qsizetype characters = 0;
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), "a line end inside a line");
        FUZZ_CHECK(!line.contains(QChar(0)), "a NUL inside a line");
        characters += line.size();
    }
    if (utf8) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString text = decode(head);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QStringList expected = text.split(u'\n');
        if (!text.isEmpty() && text.endsWith(u'\n'))
            expected.removeLast();
        if (text.isEmpty())
            expected.clear();
        for (QString& line : expected)
            line.remove(QChar(0xFEFF)); // a byte order mark is no character of a line
        FUZZ_CHECK(lines == expected, "valid UTF-8 read otherwise");
    } else {
        FUZZ_CHECK(characters <= head.size(), "lines longer than the text");
    }

    const QList<CollectorCount> counts = parseCollectorFile(bytes);
    FUZZ_CHECK(counts.size() == lines.size(), "%lld counts for %lld lines",
               qlonglong(counts.size()), qlonglong(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const CollectorCount split = splitCollectorLine(line);
        FUZZ_CHECK(split == counts[i], "the file's line %lld splits otherwise", qlonglong(i));
        FUZZ_CHECK(!split.code.contains(u';') && !split.quantity.contains(u';'),
                   "a semicolon kept in \"%s\"", shown(line));
        QString withoutSeparators = line;
        withoutSeparators.remove(u';');
        FUZZ_CHECK(split.code + split.quantity == withoutSeparators,
                   "\"%s\" splits into \"%s\" and \"%s\"", shown(line), shown(split.code),
                   shown(split.quantity));
        if (!line.contains(u';'))
            FUZZ_CHECK(split.code.isEmpty(), "a code from a line without a semicolon");
    }
    return 0;
}
