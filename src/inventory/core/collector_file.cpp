#include "inventory/core/collector_file.h"

#include "data/core/errors.h"

#include <QBuffer>
#include <QIODevice>

#include <cstring>

namespace orvela {

namespace {

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the
// control character of the same number, as the system's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(const char* bytes, qsizetype n) {
    QString text(n, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

/// Whether bytes fed piece by piece are well-formed UTF-8: no overlong form,
/// no surrogate, nothing past U+10FFFF, no sequence cut at the end.
class Utf8Check {
public:
    void feed(const char* bytes, qsizetype n) {
        for (qsizetype i = 0; i < n && m_ok; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (m_need > 0) {
                if (b < m_low || b > m_high) {
                    m_ok = false;
                    return;
                }
                m_low = 0x80;
                m_high = 0xBF;
                --m_need;
                continue;
            }
            if (b < 0x80)
                continue;
            m_low = 0x80;
            m_high = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                m_need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_need = 2;
                if (b == 0xE0)
                    m_low = 0xA0;
                else if (b == 0xED)
                    m_high = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_need = 3;
                if (b == 0xF0)
                    m_low = 0x90;
                else if (b == 0xF4)
                    m_high = 0x8F;
            } else {
                m_ok = false;
            }
        }
    }
    bool valid() const { return m_ok && m_need == 0; }

private:
    bool m_ok = true;
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
};

[[noreturn]] void failRead(const QIODevice& device) {
    throw Error(
        QStringLiteral("Não foi possível ler o arquivo do coletor: %1").arg(device.errorString()));
}

} // namespace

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

CollectorReader::CollectorReader(QIODevice& device, qsizetype chunkBytes)
    : m_device(device)
    , m_chunk(qMax<qsizetype>(chunkBytes, 1)) {
    // First pass: where the text ends and how it is written.
    Utf8Check utf8;
    QByteArray chunk(m_chunk, Qt::Uninitialized);
    bool ended = false;
    while (!ended) {
        const qint64 n = m_device.read(chunk.data(), m_chunk);
        if (n < 0)
            failRead(m_device);
        if (n == 0)
            break;
        const void* nul = std::memchr(chunk.constData(), 0, size_t(n));
        const qint64 text = nul ? static_cast<const char*>(nul) - chunk.constData() : n;
        utf8.feed(chunk.constData(), text);
        m_size += text;
        ended = nul != nullptr;
    }
    m_utf8 = utf8.valid();
    rewind();
}

void CollectorReader::rewind() {
    if (!m_device.seek(0))
        failRead(m_device);
    m_buffer.clear();
    m_at = 0;
    m_read = m_consumed = 0;
    m_line = 0;
    m_skipLf = false;
    if (m_utf8 && m_size >= 3) {
        char bom[3];
        if (m_device.peek(bom, 3) == 3 && std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0) {
            m_device.read(bom, 3);
            m_read = m_consumed = 3;
        }
    }
}

bool CollectorReader::fill() {
    const qint64 want = qMin<qint64>(m_chunk, m_size - m_read);
    if (want <= 0)
        return false;
    if (m_at > 0) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + want);
    const qint64 n = m_device.read(m_buffer.data() + old, want);
    if (n < 0)
        failRead(m_device);
    m_buffer.resize(old + n);
    m_read += n;
    if (n == 0)
        m_size = m_read; // the file shrank meanwhile: what was read is all
    return n > 0;
}

bool CollectorReader::next(QString* line) {
    qsizetype scanned = 0; // bytes of the line in hand known to hold no end
    for (;;) {
        if (m_skipLf) {
            if (m_at == m_buffer.size() && !fill()) {
                m_skipLf = false;
                return false;
            }
            if (m_buffer.at(m_at) == '\n') {
                ++m_at;
                ++m_consumed;
            }
            m_skipLf = false;
        }
        const char* begin = m_buffer.constData() + m_at;
        const char* end = m_buffer.constData() + m_buffer.size();
        const char* p = begin + scanned;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        const qsizetype length = p - begin;
        if (length > kMaxLineBytes)
            throw Error(QStringLiteral("A linha %1 do arquivo do coletor tem mais de %2 MB: não é "
                                       "um arquivo de coletor.")
                            .arg(m_line + 1)
                            .arg(kMaxLineBytes / (1024 * 1024)));
        if (p < end || (!fill() && length > 0)) {
            // fill() may have moved the buffer: take the line from m_at.
            const char* start = m_buffer.constData() + m_at;
            if (length == 0)
                line->clear();
            else if (m_utf8) {
                // A byte order mark is no character of a code: files joined
                // one after another carry one at each join, and one inside a
                // line is as invisible to the user.
                *line = QString::fromUtf8(start, length);
                line->remove(QChar(0xFEFF));
            } else
                *line = fromCp1252(start, length);
            qsizetype taken = length;
            if (m_at + taken < m_buffer.size()) {
                // The line end; a LF after a CR belongs to it, also when it
                // comes with the next chunk.
                const bool cr = m_buffer.at(m_at + taken) == '\r';
                ++taken;
                if (cr && m_at + taken < m_buffer.size())
                    taken += m_buffer.at(m_at + taken) == '\n' ? 1 : 0;
                else
                    m_skipLf = cr;
            }
            m_at += taken;
            m_consumed += taken;
            ++m_line;
            return true;
        }
        if (m_at == m_buffer.size() && m_read >= m_size)
            return false;
        scanned = length;
    }
}

QList<CollectorCount> parseCollectorFile(const QByteArray& bytes) {
    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CollectorReader reader(buffer);
    QList<CollectorCount> counts;
    QString line;
    while (reader.next(&line))
        counts.append(splitCollectorLine(line));
    return counts;
}

} // namespace orvela
