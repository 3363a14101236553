#pragma once

// How values compare, the same for every engine: what the unchanged-row
// check and LIKE mean to the program.

#include <QChar>
#include <QString>
#include <QVariant>

namespace orvela::detail {

/// Whether two values of a row are the same: null only equals null, and
/// numbers compare by value whatever their type.
bool sameValue(const QVariant& a, const QVariant& b);

/// LIKE with % and _ (and an optional escape character), ignoring case also
/// of accented letters; accents themselves count.
bool likeMatch(const QString& pattern, const QString& text, QChar escape = {});

} // namespace orvela::detail
