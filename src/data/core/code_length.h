#pragma once

// How long a code may be. Codes stand in the key indexes of both engines;
// the server keeps an index entry in about 2,700 bytes, a character takes up
// to four, and one key holds an inventory's code beside a product's.

#include <QString>
#include <QVariant>

namespace orvela {

/// Longest code, in characters, that every engine's key indexes hold.
inline constexpr int kMaxCodeLength = 255;

/// Whether `column` holds a code (a product's, a group's, an inventory's),
/// whichever table stores it.
bool isCodeColumn(const QString& column);

/// Throws Error naming the field and the table when `value` is a text longer
/// than kMaxCodeLength.
void checkCodeLength(const QString& table, const QString& column, const QVariant& value);

} // namespace orvela
