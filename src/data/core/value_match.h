#pragma once

// How values compare, the same for every engine: what the unchanged-row
// check and LIKE mean to the program.

#include <QChar>
#include <QString>
#include <QVariant>

#include <string_view>

namespace orvela::detail {

/// Whether two values of a row are the same: null only equals null, and
/// numbers compare by value whatever their type.
bool sameValue(const QVariant& a, const QVariant& b);

/// LIKE with % and _ (and an optional escape character), ignoring case also
/// of accented letters; accents themselves count.
bool likeMatch(const QString& pattern, const QString& text, QChar escape = {});

/// likeMatch for a pattern, text and escape that are all ASCII (every byte
/// below 0x80), where folding case is A-Z to a-z: the same answer without
/// converting the text. The escape is given folded, as to likeMatch; zero
/// means none.
bool likeMatchAscii(std::string_view pattern, std::string_view text, char escape = 0);

/// Whether every byte is ASCII, so likeMatchAscii answers for likeMatch.
bool isAscii(std::string_view text);

} // namespace orvela::detail
