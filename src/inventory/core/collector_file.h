#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace orvela {

/// One line of a data collector's file: a product code and a counted quantity.
struct CollectorCount {
    QString code;
    QString quantity; ///< as written; read by the count column like a typed number

    friend bool operator==(const CollectorCount&, const CollectorCount&) = default;
};

/// Splits a line at its semicolons: the first ";" met after some text ends
/// the code; every other character except ";" goes to the quantity. Nothing
/// is trimmed. "a;b;c" gives a and bc; ";100;5" gives 100 and 5; a line with
/// no ";" gives an empty code and the whole line as quantity.
CollectorCount splitCollectorLine(const QString& line);

/// Reads a collector file line by line, holding one chunk and the line in
/// hand whatever the file's size. Lines end at CR, LF or CR LF; the last
/// line needs no end; a NUL ends the text. The text is UTF-8 when the bytes
/// before the NUL are valid UTF-8 (a leading byte order mark is dropped),
/// otherwise Windows-1252, so that accented codes from either kind of
/// collector arrive intact. The device must be open and seekable: the
/// encoding is settled by a first pass over it.
class CollectorReader {
public:
    /// A collector writes short lines; a longer one is no collector's.
    static constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

    explicit CollectorReader(QIODevice& device, qsizetype chunkBytes = 1024 * 1024);

    /// The next line into `line`; false after the last. Throws an Error when
    /// a line is longer than kMaxLineBytes or the device fails.
    bool next(QString* line);
    /// Back to the first line, the encoding kept.
    void rewind();
    /// Number, from 1, of the line next() gave last.
    qsizetype lineNumber() const { return m_line; }
    /// Bytes of the file up to the end of that line.
    qint64 position() const { return m_consumed; }
    qint64 size() const { return m_size; }
    bool isUtf8() const { return m_utf8; }

private:
    bool fill();

    QIODevice& m_device;
    qsizetype m_chunk;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qint64 m_size = 0; ///< the text's bytes: up to the first NUL
    qint64 m_read = 0; ///< bytes of the text taken into the buffer
    qint64 m_consumed = 0;
    qsizetype m_line = 0;
    bool m_utf8 = false;
    bool m_skipLf = false; ///< the last line ended at a CR: a LF next belongs to it
};

/// The counts of a whole file's bytes, in the file's order, lines with an
/// empty code included (the import skips them).
QList<CollectorCount> parseCollectorFile(const QByteArray& bytes);

} // namespace orvela
