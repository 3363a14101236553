#include "inventory/core/inventory_count_sheet.h"

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"

#include <QDir>
#include <QHash>

namespace orvela {

LineList inventoryCountSheet(Database& db, const QString& inventoryCode, const QString& dateText) {
    if (inventoryCode.isEmpty())
        throw Error(QStringLiteral("Nenhum inventário carregado: informe ou pesquise o inventário "
                                   "antes de imprimir a ficha de contagem."));

    // The products of the inventory, read once and found by exact code, so
    // that an item never shows another product's description.
    struct Product {
        QString description;
        QString location;
    };
    QHash<QString, Product> products;
    {
        Query q(db);
        q.setReadOnly(true);
        q.setSql({QStringLiteral("select CODPRO, DESPRO, LOCEST from PRO075"),
                  QStringLiteral(" where CODPRO in (select CODPRO from EST262"
                                 " where CODINV = :vPARAM)")});
        q.setParam(0, QStringLiteral("vPARAM"), inventoryCode);
        q.open();
        const qsizetype n = q.recordCount();
        for (qsizetype i = 0; i < n; ++i)
            products.insert(q.textAt(i, 0), {q.textAt(i, 1), q.textAt(i, 2)});
    }

    Query items(db);
    items.setReadOnly(true);
    items.setSql({QStringLiteral("select * from EST262"),
                  QStringLiteral(" where CODINV = :vPARAM order by 1,2")});
    items.setParam(0, QStringLiteral("vPARAM"), inventoryCode);
    items.open();
    const int codPro = items.fieldIndex(QStringLiteral("CODPRO"));

    LineList sheet;
    sheet.htmlTitle(QStringLiteral("FICHA DE CONTAGEM DE ESTOQUE"));
    sheet.append(QStringLiteral("Inventário: ") + inventoryCode);
    sheet.append(QStringLiteral("<BR>"));
    sheet.append(QStringLiteral("Data: ") + dateText);
    sheet.append(QStringLiteral("<BR>"));
    sheet.append(QStringLiteral("Nome do Operador: ") + QString(41, u'_'));
    sheet.append(QStringLiteral("<BR>"));
    sheet.append(QStringLiteral("<BR>"));
    sheet.htmlTableStart();
    sheet.htmlHeaderRow({QStringLiteral("CODPRO"), QStringLiteral("Produto"),
                         QStringLiteral("Localização"), QStringLiteral("Contagem Realizada")});
    const qsizetype n = items.recordCount();
    for (qsizetype i = 0; i < n; ++i) {
        const QString code = items.textAt(i, codPro);
        const Product product = products.value(code);
        sheet.htmlRowStart();
        sheet.htmlCell(CellAlign::Left, code);
        sheet.htmlCell(CellAlign::Left, product.description);
        sheet.htmlCell(CellAlign::Left, product.location);
        // The cell the counter writes in: one blank line where the others have two.
        sheet.append(QStringLiteral("   <td valign=top >"));
        sheet.append(QString(30, u'_'));
        sheet.append(QStringLiteral("&nbsp;"));
        sheet.append(QStringLiteral("   </td>"));
        sheet.htmlRowEnd();
    }
    sheet.htmlEnd();
    return sheet;
}

QString writeInventoryCountSheet(Database& db, const QString& inventoryCode,
                                 const QString& dateText, const QString& directory) {
    const LineList sheet = inventoryCountSheet(db, inventoryCode, dateText);
    const QString path = QDir(directory).filePath(QLatin1String(kHtmlReportFileName));
    saveLines(sheet.lines(), path);
    return path;
}

} // namespace orvela
