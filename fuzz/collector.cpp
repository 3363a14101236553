// The collector file: any bytes decode to a text without NUL that splits
// into lines without line ends, and every line into a code and a quantity
// that keep all of its characters but the semicolons, in order.

#include "fuzz_check.h"
#include "inventory/core/collector_file.h"

#include <cstdint>

using namespace orvela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = decodeCollectorText(bytes);
    FUZZ_CHECK(!text.contains(QChar(0)), "a NUL in the decoded text");
    // Text up to a NUL that is valid UTF-8 (after a byte order mark) is read as such.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray head = nul < 0 ? bytes : bytes.left(nul);
    if (QString::fromUtf8(head).toUtf8() == head && !head.startsWith("\xEF\xBB\xBF")) {
        FUZZ_CHECK(text == QString::fromUtf8(head), "valid UTF-8 read otherwise");
    }

    const QStringList lines = collectorLines(text);
    qsizetype characters = 0;
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), "a line end inside a line");
        characters += line.size();
    }
    FUZZ_CHECK(characters <= text.size(), "lines longer than the text");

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
