#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvela {

/// One line of a data collector's file: a product code and a counted quantity.
struct CollectorCount {
    QString code;
    QString quantity; ///< as written; read by the count column like a typed number

    friend bool operator==(const CollectorCount&, const CollectorCount&) = default;
};

/// The file's text: UTF-8 when the bytes are valid UTF-8 (a leading byte
/// order mark is dropped), otherwise Windows-1252, so that accented codes from
/// either kind of collector arrive intact. A NUL ends the text.
QString decodeCollectorText(const QByteArray& bytes);

/// Lines end at CR, LF or CR LF; the last line needs no end.
QStringList collectorLines(const QString& text);

/// Splits a line at its semicolons: the first ";" met after some text ends
/// the code; every other character except ";" goes to the quantity. Nothing
/// is trimmed. "a;b;c" gives a and bc; ";100;5" gives 100 and 5; a line with
/// no ";" gives an empty code and the whole line as quantity.
CollectorCount splitCollectorLine(const QString& line);

/// The counts of a whole file's bytes, in the file's order, lines with an
/// empty code included (the import skips them).
QList<CollectorCount> parseCollectorFile(const QByteArray& bytes);

} // namespace orvela
