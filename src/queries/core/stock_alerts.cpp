#include "queries/core/stock_alerts.h"

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/schema.h"
#include "queries/core/search_statement.h"

namespace orvela {

namespace {

// The same words as the store's partial index of these products, so that the
// count reads that index alone.
const QString kBelowMinimum = QStringLiteral(" where ") + QLatin1String(kBelowMinimumCondition);

enum class Value { Text, Fixed2 };

struct Column {
    QString title;   ///< HTML report
    QString caption; ///< export
    CellAlign align;
    Value value;
};

const QList<Column>& alertColumns() {
    static const QList<Column> columns = {
        {QStringLiteral("Código"), QStringLiteral("CODPRO"), CellAlign::Left, Value::Text},
        {QStringLiteral("Produto"), QStringLiteral("PRODUTO"), CellAlign::Left, Value::Text},
        {QStringLiteral("Grupo"), QStringLiteral("GRUPO"), CellAlign::Left, Value::Text},
        {QStringLiteral("Saldo Atual"), QStringLiteral("SALATU"), CellAlign::Right, Value::Fixed2},
        {QStringLiteral("Estoque Mínimo"), QStringLiteral("ESTMIN"), CellAlign::Right,
         Value::Fixed2},
        {QStringLiteral("Estoque Máximo"), QStringLiteral("ESTMAX"), CellAlign::Right,
         Value::Fixed2},
        {QStringLiteral("Sugestão de Compra"), QStringLiteral("SUGCOM"), CellAlign::Right,
         Value::Fixed2},
    };
    return columns;
}

void requireAlertColumns(DataSet& result) {
    result.first();
    if (result.fieldCount() < alertColumns().size())
        throw Error(QStringLiteral("A lista de alertas tem %1 colunas; são necessárias %2.")
                        .arg(result.fieldCount())
                        .arg(alertColumns().size()));
}

QString save(const LineList& doc, const QString& directory, const char* fileName) {
    const QString path = reportPath(directory, QLatin1String(fileName));
    saveLines(doc.lines(), path);
    return path;
}

} // namespace

qsizetype countStockAlerts(Database& db) {
    Query count(db);
    count.setObjectName(QStringLiteral("PRO075"));
    count.setReadOnly(true);
    count.setSql({QStringLiteral("select count(*) from PRO075"), kBelowMinimum});
    count.open();
    return count.isEmpty() ? 0 : qsizetype(count.field(0).asNumber());
}

QString stockAlertText(qsizetype count) {
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 produto abaixo do estoque mínimo");
    return QStringLiteral("%1 produtos abaixo do estoque mínimo").arg(count);
}

void loadStockAlerts(Query& result) {
    result.close();
    result.setReadOnly(true);
    // Balance over minimum: 0,2 is further below than 0,5. A minimum of 0 or
    // less only lists a negative balance, which no ratio ranks: first.
    result.setSql({
        QStringLiteral("select CODPRO, DESPRO, GRUEST, coalesce(ESTATU, 0) as ESTATU, "
                       "coalesce(ESTMIN, 0) as ESTMIN, coalesce(ESTMAX, 0) as ESTMAX, "
                       "case when coalesce(ESTMAX, 0) > coalesce(ESTATU, 0) "
                       "then coalesce(ESTMAX, 0) - coalesce(ESTATU, 0) else 0 end as SUGCOM"),
        QStringLiteral(" from PRO075"),
        kBelowMinimum,
        QStringLiteral(" order by case when coalesce(ESTMIN, 0) > 0 "
                       "then coalesce(ESTATU, 0) / ESTMIN else -1e300 end, 4, 1") +
            thenByRowKey(QStringLiteral("PRO075")),
    });
    result.open();
}

LineList stockAlertReport(DataSet& result) {
    requireAlertColumns(result);
    const Regional& regional = result.database().regional();
    const QList<Column>& columns = alertColumns();
    LineList doc;
    doc.htmlTitle(QStringLiteral("Produtos abaixo do estoque mínimo"));
    doc.htmlTableStart();
    QStringList titles;
    for (const Column& c : columns)
        titles << c.title;
    doc.htmlHeaderRow(titles);
    for (result.first(); !result.eof(); result.next()) {
        doc.htmlRowStart();
        for (int i = 0; i < columns.size(); ++i) {
            const QString text = result.field(i).text();
            doc.htmlCell(columns[i].align, columns[i].value == Value::Fixed2
                                               ? formatPattern(text, 2, regional)
                                               : text);
        }
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
    return doc;
}

QString writeStockAlertReport(DataSet& result, const QString& directory) {
    return save(stockAlertReport(result), directory, kHtmlReportFileName);
}

LineList stockAlertExport(DataSet& result) {
    requireAlertColumns(result);
    const QList<Column>& columns = alertColumns();
    QStringList captions;
    for (const Column& c : columns)
        captions << c.caption;
    LineList doc;
    doc.csvCaptions(captions);
    QList<LineList::CsvValue> values(columns.size());
    for (result.first(); !result.eof(); result.next()) {
        for (int i = 0; i < columns.size(); ++i)
            values[i] = {result.field(i).text(), columns[i].value == Value::Text};
        doc.csvRecord(values);
    }
    return doc;
}

QString writeStockAlertExport(DataSet& result, const QString& directory) {
    return save(stockAlertExport(result), directory, kCsvExportFileName);
}

} // namespace orvela
