#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvela {

class Query;

/// A search's statement, line by line, with the value of its one parameter
/// when it has one.
struct SearchStatement {
    QStringList lines;
    /// Given to parameter 0 under the name vPARAM; always bound, never pasted.
    std::optional<QString> param;

    friend bool operator==(const SearchStatement&, const SearchStatement&) = default;
};

/// The criterion that lists every row and ignores the search text.
inline const QString kAllCriterion = QStringLiteral("(Todos)");

/// "%", the text and "%": the column must contain the text anywhere. A "%" or
/// "_" typed by the user stays a wildcard.
QString containsPattern(const QString& text);

/// ", " and the row key of `table` (as the statement names it), to end an
/// ORDER BY with: rows that tie on every other term come in the same order
/// on every engine, so a report or an export is the same byte for byte.
QString thenByRowKey(const QString& table);

/// Closes `result`, replaces its statement, gives the parameter its value and
/// opens it. Throws Error when the database refuses the statement; `result`
/// is then left closed.
void loadSearch(Query& result, const SearchStatement& statement);

} // namespace orvela
