#include "reports/core/search_exports.h"

#include "data/core/database.h"
#include "data/core/dataset.h"
#include "data/core/errors.h"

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

LineList htmlDocument(DataSet& result, const QString& title, const QList<Column>& columns) {
    requireColumns(result, int(columns.size()));
    const Regional& regional = result.database().regional();
    LineList doc;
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
            const QString text = result.field(i).text();
            switch (c.value) {
            case Value::Text:
                doc.htmlCell(c.align, text);
                break;
            case Value::Fixed2:
                doc.htmlCell(c.align, formatPattern(text, 2, regional));
                break;
            case Value::Fixed4:
                doc.htmlCell(c.align, formatPattern(text, 4, regional));
                break;
            }
        }
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
    return doc;
}

LineList csvDocument(DataSet& result, const QStringList& captions) {
    const int columns = int(captions.size());
    requireColumns(result, columns);
    QList<bool> isText;
    for (int i = 0; i < columns; ++i) {
        const FieldType type = result.field(i).type();
        isText << (type == FieldType::Text || type == FieldType::Memo);
    }
    LineList doc;
    doc.csvCaptions(captions);
    QList<LineList::CsvValue> values(columns);
    for (result.first(); !result.eof(); result.next()) {
        for (int i = 0; i < columns; ++i)
            values[i] = {result.field(i).text(), isText[i]};
        doc.csvRecord(values);
    }
    return doc;
}

QString save(const LineList& doc, const QString& directory, const char* fileName) {
    const QString path = reportPath(directory, QLatin1String(fileName));
    saveLines(doc.lines(), path);
    return path;
}

} // namespace

LineList productSearchReport(DataSet& result) {
    return htmlDocument(result, QStringLiteral("Relatório de Saldo de Estoque"), productColumns());
}

QString writeProductSearchReport(DataSet& result, const QString& directory) {
    return save(productSearchReport(result), directory, kHtmlReportFileName);
}

LineList productSearchExport(DataSet& result) {
    return csvDocument(result, kProductCaptions);
}

QString writeProductSearchExport(DataSet& result, const QString& directory) {
    return save(productSearchExport(result), directory, kCsvExportFileName);
}

LineList movementQueryReport(DataSet& result) {
    return htmlDocument(result, QStringLiteral("MOVIMENTAÇÃO DOS PRODUTOS NO ESTOQUE"),
                        movementColumns());
}

QString writeMovementQueryReport(DataSet& result, const QString& directory) {
    return save(movementQueryReport(result), directory, kHtmlReportFileName);
}

LineList movementQueryExport(DataSet& result) {
    return csvDocument(result, kMovementCaptions);
}

QString writeMovementQueryExport(DataSet& result, const QString& directory) {
    return save(movementQueryExport(result), directory, kCsvExportFileName);
}

} // namespace orvela
