#pragma once

#include "inventory/core/inventory_progress.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace orvela {

class Database;
class Query;

/// A new inventory header as the navigator bar stores it.
struct InventoryHeader {
    QString code;
    QDate date;
    QString situation;
    QString observation;
};

/// Stores a new header in EST260; the data layer refuses a code already used.
void createInventory(Database& db, const InventoryHeader& header);

/// Sets the stored situation of the inventory whose code is exactly `code`;
/// false when there is no such inventory.
bool setInventorySituation(Database& db, const QString& code, const QString& situation);

/// Loads the items of inventory `code` into `itemList`, by inventory and
/// product, each with its product's description (DESPRO) after its own
/// columns; an empty code closes the list (Atualisa_Pes_Inv).
void loadInventoryItems(Query& itemList, const QString& code);

/// Every product, all columns in stored order, into the selection page's list.
void loadSelectableProducts(Query& productList);

/// One row of the selection page's product list: its first column (CODPRO)
/// and its ninth (ESTATU) as the list shows them.
struct ListedProduct {
    QString code;
    QString balance;
    /// The balance column's number as read, when valid; `balance` is then
    /// left empty and the snapshot is the number its text would give.
    QVariant stored;
};

/// The rows of the open selection list `productList`, read forward once
/// through its own statement and parameters: the rows it shows, without
/// walking the list or building a text for each balance.
QList<ListedProduct> readListedProducts(Database& db, Query& productList, int codeColumn,
                                        int balanceColumn);

struct ConfirmResult {
    bool ran = false; ///< false when the situation or the code refused it
    qsizetype added = 0;
    qsizetype alreadySelected = 0;
    bool cancelled = false;
};

/// "Confirmar Produtos": adds to inventory `inventoryCode` every listed
/// product it does not hold yet, with the listed balance as its snapshot and
/// count, difference and adjustment number "0". Products selected earlier
/// keep their snapshot. Does nothing unless the shown situation is "Aberto"
/// and the code is not empty. Each item is stored whole or not at all.
ConfirmResult confirmProducts(Database& db, const QString& shownSituation,
                              const QString& inventoryCode, const QList<ListedProduct>& listed,
                              const InventoryProgress& progress = {});

/// The observation line that describes the selection page's filter ("No
/// Campo" and "Pesquisar" boxes); none for "(Todos)" or any other text.
std::optional<QString> filterLine(const QString& field, const QString& searchText);

/// `observation` with `line` added after its last line.
QString appendObservationLine(const QString& observation, const QString& line);

} // namespace orvela
