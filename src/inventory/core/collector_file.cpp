#include "inventory/core/collector_file.h"

#include <QStringDecoder>

namespace orvela {

namespace {

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the
// control character of the same number, as the system's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

} // namespace

QString decodeCollectorText(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    const qsizetype nul = view.indexOf('\0');
    if (nul >= 0)
        view = view.first(nul);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return fromCp1252(view);
}

QStringList collectorLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

CollectorCount splitCollectorLine(const QString& line) {
    CollectorCount count;
    QString pending;
    for (const QChar c : line) {
        if (c == u';') {
            if (count.code.isEmpty()) {
                count.code = pending;
                pending.clear();
            }
            continue;
        }
        pending.append(c);
    }
    count.quantity = pending;
    return count;
}

QList<CollectorCount> parseCollectorFile(const QByteArray& bytes) {
    const QStringList lines = collectorLines(decodeCollectorText(bytes));
    QList<CollectorCount> counts;
    counts.reserve(lines.size());
    for (const QString& line : lines)
        counts.append(splitCollectorLine(line));
    return counts;
}

} // namespace orvela
