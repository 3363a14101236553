#include "inventory/core/inventory_selection.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

#include <QSet>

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
    itemList.setSql({QStringLiteral("select * from EST262"),
                     QStringLiteral(" where CODINV = :vPARAM order by 1,2")});
    itemList.setParam(0, QStringLiteral("vPARAM"), code);
    itemList.open();
}

void loadSelectableProducts(Query& productList) {
    productList.close();
    productList.setSql({QStringLiteral("select * from PRO075 ")});
    productList.open();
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
        Query items(db);
        items.setReadOnly(true);
        items.setSql({QStringLiteral("select CODINV, CODPRO from EST262 where CODINV = :vPARAM")});
        items.setParam(0, QStringLiteral("vPARAM"), inventoryCode);
        items.open();
        const qsizetype n = items.recordCount();
        for (qsizetype i = 0; i < n; ++i)
            if (items.textAt(i, 0) == inventoryCode)
                selected.insert(items.textAt(i, 1));
    }

    Query appender(db);
    appender.setSql({QStringLiteral("select * from EST262 where CODINV = :vPARAM and 1 = 0")});
    appender.setParam(0, QStringLiteral("vPARAM"), inventoryCode);
    // Columns by their binding positions.
    const int codInv = 0, codPro = 1, estatu = 2, qtdcon = 3, difcon = 4, seqmov = 5;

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
            batch.item([&] {
                // A fresh empty set now and then, so that the items stored
                // are not all kept in memory.
                if (!appender.isOpen() || appender.recordCount() >= 1000) {
                    appender.close();
                    appender.open();
                }
                appender.append();
                appender.field(codInv).setText(inventoryCode);
                appender.field(codPro).setText(product.code);
                appender.field(estatu).setText(product.balance);
                appender.field(qtdcon).setValue(0.0);
                appender.field(difcon).setValue(0.0);
                appender.field(seqmov).setValue(qlonglong(0));
                appender.post();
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
