#include "reports/core/count_sheet.h"

#include "data/core/dataset.h"
#include "data/core/query.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace orvela {

namespace {

struct ProductInfo {
    QString description;
    QString location;
};

// Every product once, by exact code: a prefix search would give the first
// product whose code merely begins with the item's code.
QHash<QString, ProductInfo> loadProducts(Database& db) {
    Query products(db);
    products.setReadOnly(true);
    products.setSql({QStringLiteral("select CODPRO, DESPRO, LOCEST from PRO075")});
    products.open();
    QHash<QString, ProductInfo> byCode;
    const qsizetype rows = products.recordCount();
    byCode.reserve(rows);
    for (qsizetype row = 0; row < rows; ++row)
        byCode.insert(products.textAt(row, 0), {products.textAt(row, 1), products.textAt(row, 2)});
    return byCode;
}

void buildCountSheet(Database& db, DataSet& items, const QString& inventoryCode,
                     const QString& dateText, CountSheetOrder order, LineList& doc) {
    const qsizetype rows = items.recordCount(); // throws when the list is closed
    const QHash<QString, ProductInfo> products = loadProducts(db);
    QStringList codes;
    codes.reserve(rows);
    for (qsizetype row = 0; row < rows; ++row)
        codes << items.textAt(row, 1);
    std::vector<qsizetype> sequence(static_cast<size_t>(rows));
    std::iota(sequence.begin(), sequence.end(), 0);
    if (order == CountSheetOrder::Location) {
        std::stable_sort(sequence.begin(), sequence.end(), [&](qsizetype a, qsizetype b) {
            return std::pair(products.value(codes[a]).location, codes[a]) <
                   std::pair(products.value(codes[b]).location, codes[b]);
        });
    }

    doc.htmlTitle(QStringLiteral("FICHA DE CONTAGEM DE ESTOQUE"));
    doc.append(QStringLiteral("Inventário: ") + escapeHtml(inventoryCode));
    doc.append(QStringLiteral("<BR>"));
    doc.append(QStringLiteral("Data: ") + escapeHtml(dateText));
    doc.append(QStringLiteral("<BR>"));
    doc.append(QStringLiteral("Nome do Operador: ") + QString(41, u'_'));
    doc.append(QStringLiteral("<BR>"));
    doc.append(QStringLiteral("<BR>"));
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("CODPRO"), QStringLiteral("Produto"),
                       QStringLiteral("Localização"), QStringLiteral("Contagem Realizada")});
    for (const qsizetype row : sequence) {
        const QString& code = codes[row];
        const ProductInfo product = products.value(code);
        doc.htmlRowStart();
        doc.htmlCell(CellAlign::Left, code);
        doc.htmlCell(CellAlign::Left, product.description);
        doc.htmlCell(CellAlign::Left, product.location);
        // The write-in cell: a line to write the count on.
        doc.append(QStringLiteral("   <td valign=top >"));
        doc.append(QString(30, u'_'));
        doc.append(QStringLiteral("&nbsp;"));
        doc.append(QStringLiteral("   </td>"));
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
}

} // namespace

LineList countSheet(Database& db, DataSet& items, const QString& inventoryCode,
                    const QString& dateText, CountSheetOrder order) {
    LineList doc;
    buildCountSheet(db, items, inventoryCode, dateText, order, doc);
    return doc;
}

QString writeCountSheet(Database& db, DataSet& items, const QString& inventoryCode,
                        const QString& dateText, const QString& directory, CountSheetOrder order) {
    const QString path = reportPath(directory, QLatin1String(kHtmlReportFileName));
    LineList doc(path);
    buildCountSheet(db, items, inventoryCode, dateText, order, doc);
    doc.commit();
    return path;
}

} // namespace orvela
