#include "inventory/core/inventory_selection.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/field_numbers.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

#include <QSet>

#include <cmath>

namespace orvela {

void createInventory(Database& db, const InventoryHeader& header) {
    Query headers(db);
    headers.setSql({QStringLiteral("select * from EST260 where CODINV = :vPARAM")});
    headers.setParam(0, QStringLiteral("vPARAM"), header.code);
    headers.open();
    headers.append();
    headers.fieldByName(QStringLiteral("CODINV")).setText(header.code);
    headers.fieldByName(QStringLiteral("DATENT"))
        .setValue(header.date.isValid() ? QVariant(header.date) : QVariant());
    headers.fieldByName(QStringLiteral("SITINV")).setText(header.situation);
    headers.fieldByName(QStringLiteral("OBSINV")).setText(header.observation);
    headers.post();
}

bool setInventorySituation(Database& db, const QString& code, const QString& situation) {
    Query headers(db);
    headers.setSql({QStringLiteral("select * from EST260 where CODINV = :vPARAM")});
    headers.setParam(0, QStringLiteral("vPARAM"), code);
    headers.open();
    for (headers.first(); !headers.eof(); headers.next()) {
        if (headers.fieldByName(QStringLiteral("CODINV")).text() != code)
            continue;
        headers.edit();
        headers.fieldByName(QStringLiteral("SITINV")).setText(situation);
        headers.post();
        return true;
    }
    return false;
}

void loadInventoryItems(Query& itemList, const QString& code) {
    itemList.close();
    if (code.isEmpty())
        return;
    // The items' own columns first, in their stored order, then what the
    // clerk reads them by: the product's description.
    itemList.setSql({QStringLiteral("select CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV, DATMOV,"
                                    " (select DESPRO from PRO075 where PRO075.CODPRO ="
                                    " EST262.CODPRO) as DESPRO from EST262"),
                     QStringLiteral(" where CODINV = :vPARAM order by 1,2")});
    itemList.setParam(0, QStringLiteral("vPARAM"), code);
    itemList.open();
}

void loadSelectableProducts(Query& productList) {
    productList.close();
    productList.setSql({QStringLiteral("select * from PRO075 ")});
    productList.open();
}

namespace {

/// The balance snapshot of a listed product: its text read as a number,
/// empty for none.
QVariant balanceSnapshot(const ListedProduct& product, const Regional& regional) {
    double rounded = 0;
    if (product.stored.typeId() == QMetaType::Double &&
        roundedAsText(product.stored.toDouble(), &rounded))
        return rounded;
    const QString text =
        product.stored.isValid() ? valueText(product.stored, regional) : product.balance;
    if (text.trimmed().isEmpty())
        return {};
    const double balance = parseNumber(text, regional);
    if (!std::isfinite(balance))
        throw Error(
            QStringLiteral("Saldo inválido para o produto %1: %2.").arg(product.code, text));
    return balance;
}

} // namespace

QList<ListedProduct> readListedProducts(Database& db, Query& productList, int codeColumn,
                                        int balanceColumn) {
    // The list's own statement and parameters, read once forward.
    RowReader rows = productList.readRows();
    const Regional& regional = db.regional();
    QList<ListedProduct> listed;
    while (rows.next()) {
        ListedProduct product;
        product.code = rows.text(codeColumn);
        // A number column holds what the list would: a plain number text
        // as its number.
        const QVariant balance = asNumberColumn(rows.value(balanceColumn));
        if (balance.typeId() == QMetaType::Double)
            product.stored = balance;
        else
            product.balance = valueText(balance, regional);
        listed.append(product);
    }
    return listed;
}

ConfirmResult confirmProducts(Database& db, const QString& shownSituation,
                              const QString& inventoryCode, const QList<ListedProduct>& listed,
                              const InventoryProgress& progress) {
    ConfirmResult result;
    if (!stepApplies(InventoryStep::ConfirmProducts, shownSituation, inventoryCode))
        return result;
    result.ran = true;

    // The inventory's products, read once through the key's index, instead
    // of a walk through every inventory's items for each listed product.
    QSet<QString> selected;
    {
        Command items(db, QStringLiteral("select CODPRO from EST262 where CODINV = :code"));
        items.bind(0, inventoryCode);
        while (items.next())
            selected.insert(items.value(0).toString()); // an empty code reads as ""
    }

    // The items are stored through one prepared statement inside the batch's
    // transaction, which holds the file's write lock: another copy cannot
    // add the same item meanwhile, and the key's unique index refuses it if
    // it did before the list above was read.
    Command append(db, QStringLiteral("insert into EST262 (CODINV, CODPRO, ESTATU, QTDCON,"
                                      " DIFCON, SEQMOV, DATMOV) values (:code, :product,"
                                      " :balance, 0.0, 0.0, 0, null)"));
    const Regional& regional = db.regional();

    detail::ItemBatch batch(db, progress, listed.size());
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    for (const ListedProduct& product : listed) {
        // A product without a code cannot be an item; it is never listed
        // from the register, which requires one.
        if (product.code.isEmpty() || selected.contains(product.code)) {
            ++result.alreadySelected;
        } else {
            batch.single([&] {
                const QVariant balance = balanceSnapshot(product, regional);
                append.bind(0, inventoryCode).bind(1, product.code).bind(2, balance).run();
            });
            selected.insert(product.code);
            ++result.added;
        }
        if (!batch.advance()) {
            result.cancelled = true;
            return result;
        }
    }
    batch.finish();
    return result;
}

std::optional<QString> filterLine(const QString& field, const QString& searchText) {
    if (field == QStringLiteral("Código do Produto"))
        return QStringLiteral("Filtro pelo Código do Produto: ") + searchText;
    if (field == QStringLiteral("Descrição do Produto"))
        return QStringLiteral("Filtro pela Descrição do Produto: ") + searchText;
    if (field == QStringLiteral("Grupo de Estoque"))
        return QStringLiteral("Filtro pelo Grupo de Estoque: ") + searchText;
    if (field == QStringLiteral("Localização"))
        return QStringLiteral("Filtro pela Localização: ") + searchText;
    return std::nullopt;
}

QString appendObservationLine(const QString& observation, const QString& line) {
    if (observation.isEmpty())
        return line;
    if (observation.endsWith(u'\n') || observation.endsWith(u'\r'))
        return observation + line;
    return observation + u'\n' + line;
}

} // namespace orvela
