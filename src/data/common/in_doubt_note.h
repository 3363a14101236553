#pragma once

// What a page adds to the message of a commit whose outcome the server could
// not tell: the records the user should look at before typing the work again.

#include <QString>
#include <functional>

class QWidget;

namespace orvela {

class Database;
class Regional;

/// While `page` lives, an in-doubt error shown from it or from a widget in it
/// ends with what `note` returns.
void setInDoubtNote(QWidget* page, std::function<QString()> note);
/// The note of the page `widget` belongs to; empty when none.
QString inDoubtNote(QWidget* widget);

/// The latest movements of product `code`, newest first, one a line; empty
/// without a code, and a line saying so when they cannot be read.
QString lastMovementsNote(Database& db, const QString& code, const Regional& regional);

} // namespace orvela
