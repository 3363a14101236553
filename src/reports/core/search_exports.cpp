#include "reports/core/search_exports.h"

#include "data/core/database.h"
#include "data/core/dataset.h"
#include "data/core/errors.h"
#include "data/core/field_numbers.h"

namespace orvela {

namespace {

enum class Value { Text, Fixed2, Fixed4 };

struct Column {
    QString title;
    CellAlign align;
    Value value;
};

const QList<Column>& productColumns() {
    static const QList<Column> columns = {
        {QStringLiteral("CODPRO"), CellAlign::Left, Value::Text},
        {QStringLiteral("Produto"), CellAlign::Left, Value::Text},
        {QStringLiteral("Grupo"), CellAlign::Left, Value::Text},
        {QStringLiteral("Localização"), CellAlign::Left, Value::Text},
        {QStringLiteral("Preço de Custo"), CellAlign::Right, Value::Fixed4},
        {QStringLiteral("Preço de Venda"), CellAlign::Right, Value::Fixed4},
        {QStringLiteral("Estoque Mínimo"), CellAlign::Right, Value::Fixed2},
        {QStringLiteral("Estoque Máximo"), CellAlign::Right, Value::Fixed2},
        {QStringLiteral("Estoque Atual"), CellAlign::Right, Value::Fixed2},
    };
    return columns;
}

const QList<Column>& movementColumns() {
    static const QList<Column> columns = {
        {QStringLiteral("CODPRO"), CellAlign::Left, Value::Text},
        {QStringLiteral("Produto"), CellAlign::Left, Value::Text},
        {QStringLiteral("Seq.Mov."), CellAlign::Left, Value::Text},
        {QStringLiteral("Dat.Mov."), CellAlign::Left, Value::Text},
        {QStringLiteral("Entrada/Saida"), CellAlign::Center, Value::Text},
        {QStringLiteral("Quandidade"), CellAlign::Center, Value::Text},
        {QStringLiteral("Saldo em Estoque"), CellAlign::Center, Value::Text},
        {QStringLiteral("Tipo"), CellAlign::Left, Value::Text},
        {QStringLiteral("Valor Mov."), CellAlign::Right, Value::Fixed4},
        {QStringLiteral("Preço Médio"), CellAlign::Right, Value::Fixed4},
        {QStringLiteral("Grupo"), CellAlign::Left, Value::Text},
        {QStringLiteral("Localização"), CellAlign::Left, Value::Text},
    };
    return columns;
}

const QStringList kProductCaptions = {
    QStringLiteral("CODPRO"),      QStringLiteral("PRODUTO"), QStringLiteral("GRUPO"),
    QStringLiteral("LOCALIZAÇÃO"), QStringLiteral("PRECUS"),  QStringLiteral("PREVEN"),
    QStringLiteral("ESTMIN"),      QStringLiteral("ESTMAX"),  QStringLiteral("SALATU")};

const QStringList kMovementCaptions = {
    QStringLiteral("CODPRO"), QStringLiteral("PRODUTO"), QStringLiteral("SEQMOV"),
    QStringLiteral("DATMOV"), QStringLiteral("ENTSAI"),  QStringLiteral("QTDMOV"),
    QStringLiteral("ESTATU"), QStringLiteral("TIPMOV"),  QStringLiteral("VLRMOV"),
    QStringLiteral("PREMED"), QStringLiteral("GRUPO"),   QStringLiteral("LOCALIZAÇÃO")};

// A result that is closed or narrower than the document reads as the
// data layer's error rather than a read past its last column.
void requireColumns(DataSet& result, int columns) {
    result.first();
    if (result.fieldCount() < columns)
        throw Error(QStringLiteral("O resultado da pesquisa tem %1 colunas; são necessárias %2.")
                        .arg(result.fieldCount())
                        .arg(columns));
}

void htmlDocument(DataSet& result, const QString& title, const QList<Column>& columns,
                  LineList& doc) {
    requireColumns(result, int(columns.size()));
    const Regional& regional = result.database().regional();
    doc.htmlTitle(title);
    doc.htmlTableStart();
    QStringList titles;
    for (const Column& c : columns)
        titles << c.title;
    doc.htmlHeaderRow(titles);
    for (result.first(); !result.eof(); result.next()) {
        doc.htmlRowStart();
        for (int i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            const Field field = result.field(i);
            switch (c.value) {
            case Value::Text:
                doc.htmlCell(c.align, field.text());
                break;
            case Value::Fixed2:
                doc.htmlCell(c.align, fieldFixed(field, 2, regional));
                break;
            case Value::Fixed4:
                doc.htmlCell(c.align, fieldFixed(field, 4, regional));
                break;
            }
        }
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
}

void csvDocument(DataSet& result, const QStringList& captions, LineList& doc) {
    const int columns = int(captions.size());
    requireColumns(result, columns);
    QList<bool> isText;
    for (int i = 0; i < columns; ++i) {
        const FieldType type = result.field(i).type();
        isText << (type == FieldType::Text || type == FieldType::Memo);
    }
    doc.csvCaptions(captions);
    QList<LineList::CsvValue> values(columns);
    for (result.first(); !result.eof(); result.next()) {
        for (int i = 0; i < columns; ++i)
            values[i] = {result.field(i).text(), isText[i]};
        doc.csvRecord(values);
    }
}

/// The document `build` makes, in memory.
template <typename Build> LineList inMemory(Build&& build) {
    LineList doc;
    build(doc);
    return doc;
}

/// The document `build` makes, streamed to `fileName` in `directory`.
template <typename Build>
QString save(const QString& directory, const char* fileName, Build&& build) {
    const QString path = reportPath(directory, QLatin1String(fileName));
    LineList doc(path);
    build(doc);
    doc.commit();
    return path;
}

void productHtml(DataSet& result, LineList& doc) {
    htmlDocument(result, QStringLiteral("Relatório de Saldo de Estoque"), productColumns(), doc);
}

void movementHtml(DataSet& result, LineList& doc) {
    htmlDocument(result, QStringLiteral("MOVIMENTAÇÃO DOS PRODUTOS NO ESTOQUE"), movementColumns(),
                 doc);
}

} // namespace

LineList productSearchReport(DataSet& result) {
    return inMemory([&](LineList& doc) { productHtml(result, doc); });
}

QString writeProductSearchReport(DataSet& result, const QString& directory) {
    return save(directory, kHtmlReportFileName, [&](LineList& doc) { productHtml(result, doc); });
}

LineList productSearchExport(DataSet& result) {
    return inMemory([&](LineList& doc) { csvDocument(result, kProductCaptions, doc); });
}

QString writeProductSearchExport(DataSet& result, const QString& directory) {
    return save(directory, kCsvExportFileName,
                [&](LineList& doc) { csvDocument(result, kProductCaptions, doc); });
}

LineList movementQueryReport(DataSet& result) {
    return inMemory([&](LineList& doc) { movementHtml(result, doc); });
}

QString writeMovementQueryReport(DataSet& result, const QString& directory) {
    return save(directory, kHtmlReportFileName, [&](LineList& doc) { movementHtml(result, doc); });
}

LineList movementQueryExport(DataSet& result) {
    return inMemory([&](LineList& doc) { csvDocument(result, kMovementCaptions, doc); });
}

QString writeMovementQueryExport(DataSet& result, const QString& directory) {
    return save(directory, kCsvExportFileName,
                [&](LineList& doc) { csvDocument(result, kMovementCaptions, doc); });
}

} // namespace orvela
