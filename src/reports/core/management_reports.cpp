#include "reports/core/management_reports.h"

#include "data/core/database.h"
#include "data/core/field_numbers.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "queries/core/search_statement.h"

namespace orvela {

namespace {

const QString kInventory = QStringLiteral("Relatório de Inventário");
const QString kReplenishment =
    QStringLiteral("Sugestão de Reposição com Base no Estoque Mímimo e Máximo");
const QString kMovements = QStringLiteral("Movimentação de Estoque");
const QString kCostSale =
    QStringLiteral("Valorização do Estoque pelo Preço de Custo, pelo Preço de Venda");
const QString kAveragePrice = QStringLiteral("Valorização do Estoque pelo Preço Médio");

/// The comparison line of an optional filter: "=" when the box holds text,
/// "<>" (every row with a code) when it is empty.
QString filterLine(const QString& keyword, const QString& column, const QString& param,
                   const QString& boxText) {
    return QStringLiteral(" %1 %2 %3 :%4")
        .arg(keyword, column, boxText.isEmpty() ? QStringLiteral("<>") : QStringLiteral("="),
             param);
}

/// A report's filters are texts, converted by the column they meet.
struct TextParameter {
    QString name;
    QString value;
};

void openQuery(Query& query, const QStringList& sql, const QList<TextParameter>& params) {
    query.setReadOnly(true);
    query.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        query.setParam(i, params[i].name, params[i].value);
    query.open();
}

/// Opens `select` narrowed to the rows whose `column` equals the box's text
/// (every row with a code when the box is empty), in `order`.
void openFiltered(Query& query, QStringList select, const QString& column, const QString& param,
                  const QString& boxText, const QString& order) {
    select << filterLine(QStringLiteral("where"), column, param, boxText) << order;
    openQuery(query, select, {{param, boxText}});
}

/// Opens `select` narrowed to the product code box, by product code.
void openByProduct(Query& query, const QStringList& select, const QString& column,
                   const QString& productCode) {
    openFiltered(query, select, column, QStringLiteral("Vcodpro"), productCode,
                 QStringLiteral(" Order BY 1") + thenByRowKey(QStringLiteral("PRO075")));
}

/// The totals row up to its first figure: three blank cells and the label.
void startTotalRow(LineList& doc) {
    doc.htmlRowStart();
    doc.htmlEmptyCell(CellAlign::Left);
    doc.htmlEmptyCell(CellAlign::Left);
    doc.htmlEmptyCell(CellAlign::Right);
    doc.htmlTotalLabelCell();
}

/// A typed date goes to the database as the user's text. An empty box
/// takes `fallback`, bound as a date so that no date format can refuse it,
/// and shows it in the regional order with all four year digits, which
/// reads back as the same day.
void setDateBound(Query& query, int position, const QString& name, QString& boxText,
                  const QDate& fallback, const Regional& regional) {
    if (!boxText.isEmpty()) {
        query.setParam(position, name, boxText);
        return;
    }
    query.setParam(position, name, fallback);
    Regional fullYear = regional;
    if (!fullYear.shortDateFormat.contains(QStringLiteral("yyyy")))
        fullYear.shortDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    boxText = formatDate(fallback, fullYear);
}

QString fixed2(Query& query, int column, const Regional& regional) {
    return fieldFixed(query.field(column), 2, regional);
}

QString fixed4(Query& query, int column, const Regional& regional) {
    return fieldFixed(query.field(column), 4, regional);
}

double number(Query& query, int column, const Regional& regional) {
    return fieldNumber(query.field(column), regional);
}

} // namespace

const QStringList& managementReportNames() {
    static const QStringList names = {kMovements, kInventory, kCostSale, kAveragePrice,
                                      kReplenishment};
    return names;
}

QStringList managementReportDescription(const QString& name) {
    if (name == kMovements)
        return {QStringLiteral("O relatório de Movimentação de Estoque, mostra por produto a "
                               "composição da movimentação dos estoques."),
                QStringLiteral("com calculo do saldo de estoque e preço médio para valorização "
                               "do estoque."),
                QStringLiteral("O saldo final pro produto apresentado representa o saldo de "
                               "estoque na data do ultimo movimento de estoque.")};
    if (name == kInventory)
        return {QStringLiteral("O relatório de Inventário lista o resultado da movimentação de um "
                               "determinado inventário."),
                QStringLiteral("A listagem mostrará o resultado atual dos movimentos de "
                               "inventário, considerando a situação: Aberto, Acerto, Cancelado "
                               "ou Fechado.")};
    if (name == kCostSale)
        return {QStringLiteral("A Valorização do Estoque lista o estoque atual dos produtos "
                               "multiplicando o saldo atual de estoque pelo ultimo preço de "
                               "custo e pelo ultimo preço de vendas."),
                QStringLiteral("A diferença entre as duas valorizações pode demonstrar uma "
                               "margem aproximada de ganhos com a liquidez do estoque (venda do "
                               "estoque)."),
                QStringLiteral("O Preço de Custo é atualizado no cadastro de produto toda vez que "
                               "é dado uma entrada de movimentação."),
                QStringLiteral("O Preço de Venda é atualizado no cadastro de produto toda vez que "
                               "é dado uma saída de movimentação.")};
    if (name == kAveragePrice)
        return {QStringLiteral("A Valorização do Estoque lista o estoque atual dos produtos "
                               "multiplicando o saldo atual de estoque pelo ultimo preço médio "
                               "calculado."),
                QStringLiteral("O Preço Médio é calculado toda a vez que é dado uma entrada de "
                               "movimentação de produto."),
                QStringLiteral("O Calculo do preço médio mantem a média de preço do custo dos "
                               "produtos, utilizando como base o preço de custo da entrada e o "
                               "saldo da movimentação atual."),
                QStringLiteral("Geralmente esta movimentação é utilizada pela contabilidade para "
                               "escrituração e valorização dos estoques.")};
    if (name == kReplenishment)
        return {QStringLiteral("Lista os produtos com sugestão de reposição com base no saldo "
                               "atual de estoque."),
                QStringLiteral("A sugestão de reposição é calculada com base no Estoque Mínimo, "
                               "toda vez que o saldo atual de estoque fica abaixo do estoque "
                               "mínimo, a diferença entre o estoque máximo e o saldo atual é a "
                               "sugestão de reposição do estoque")};
    return {};
}

void appendInventoryReport(Database& db, LineList& doc, const QString& inventoryCode) {
    Query query(db);
    openFiltered(query, {QStringLiteral("select * from EST262 ")}, QStringLiteral("CODINV"),
                 QStringLiteral("VCODINV"), inventoryCode,
                 QStringLiteral(" Order BY 1,2") + thenByRowKey(QStringLiteral("EST262")));

    doc.htmlTitle(kInventory);
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("Inventário"), QStringLiteral("CodPro"),
                       QStringLiteral("Estoque Atual"), QStringLiteral("Quantidade Contada"),
                       QStringLiteral("Diferença"), QStringLiteral("Seq.Mov"),
                       QStringLiteral("Dat.Mov")});
    for (query.first(); !query.eof(); query.next()) {
        doc.htmlRowStart();
        for (int i = 0; i < 7; ++i)
            doc.htmlCell(i < 4 ? CellAlign::Left : CellAlign::Right, query.field(i).text());
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
}

void appendReplenishmentReport(Database& db, LineList& doc, const QString& productCode,
                               bool onlyWithSuggestion) {
    const Regional& regional = db.regional();
    Query query(db);
    openByProduct(query, {QStringLiteral("select * from PRO075 ")}, QStringLiteral("CODPRO"),
                  productCode);

    enum { Code, Description, Group, Location, Minimum = 6, Maximum = 7, Balance = 8 };
    doc.htmlTitle(QStringLiteral("Relatório de Sugestão de Reposição de Estoque"));
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("CODPRO"), QStringLiteral("Produto"), QStringLiteral("Grupo"),
                       QStringLiteral("Localização"), QStringLiteral("Estoque Mínimo"),
                       QStringLiteral("Estoque Máximo"), QStringLiteral("Estoque Atual"),
                       QStringLiteral("Sugestão de Reposição")});
    for (query.first(); !query.eof(); query.next()) {
        const double minimum = number(query, Minimum, regional);
        const double maximum = number(query, Maximum, regional);
        const double balance = number(query, Balance, regional);
        const double suggestion = balance < minimum ? maximum - balance : 0.0;
        if (onlyWithSuggestion && suggestion == 0)
            continue;
        doc.htmlRowStart();
        for (int i : {Code, Description, Group, Location})
            doc.htmlCell(CellAlign::Left, query.field(i).text());
        for (int i : {Minimum, Maximum, Balance})
            doc.htmlCell(CellAlign::Right, fixed2(query, i, regional));
        doc.htmlCell(CellAlign::Right, formatFixed(suggestion, 2, regional));
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
}

void appendMovementReport(Database& db, LineList& doc, ReportFilters& filters) {
    const Regional& regional = db.regional();
    Query query(db);
    const QString codeLine = filterLine(QStringLiteral("and"), QStringLiteral("EST250.CODPRO"),
                                        QStringLiteral("Vcodpro"), filters.productCode);
    query.setReadOnly(true);
    query.setSql({QStringLiteral("select EST250.CODPRO, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, "
                                 "QTDMOV, EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "),
                  QStringLiteral(" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO"),
                  codeLine, QStringLiteral(" and DATMOV >= :Vdatini"),
                  QStringLiteral(" and DATMOV <= :Vdatfin"),
                  QStringLiteral(" Order BY 1,3,4") + thenByRowKey(QStringLiteral("EST250"))});
    query.setParam(0, QStringLiteral("Vcodpro"), filters.productCode);
    setDateBound(query, 1, QStringLiteral("Vdatini"), filters.startDate, QDate(1900, 1, 1),
                 regional);
    setDateBound(query, 2, QStringLiteral("Vdatfin"), filters.endDate, QDate(2900, 1, 1), regional);
    // Walked once in order: read as a stream, not row by row by key.
    RowReader rows = query.readRows();

    doc.htmlTitle(QStringLiteral("Relatório de Movimentação de Estoque"));
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("CODPRO"), QStringLiteral("Produto"),
                       QStringLiteral("Sequencia"), QStringLiteral("Data Mov."),
                       QStringLiteral("Entrada/Saída"), QStringLiteral("Quantidade"),
                       QStringLiteral("Estoque"), QStringLiteral("Tipo Mov."),
                       QStringLiteral("Valor Mov."), QStringLiteral("Preço Médio"),
                       QStringLiteral("Grupo de Estoque"), QStringLiteral("Localização")});
    while (rows.next()) {
        doc.htmlRowStart();
        for (int i = 0; i < 12; ++i) {
            const CellAlign align = i < 4 ? CellAlign::Left : CellAlign::Right;
            doc.htmlCell(align,
                         i == 8 || i == 9 ? valueFixed(rows.value(i), 2, regional) : rows.text(i));
        }
        doc.htmlRowEnd();
    }
    doc.htmlEnd();
}

void appendCostSaleValuation(Database& db, LineList& doc, const QString& productCode) {
    const Regional& regional = db.regional();
    Query query(db);
    openByProduct(query,
                  {QStringLiteral("select CODPRO, DESPRO, ESTATU, PRECUS, PRECUS*ESTATU, PREVEN, "
                                  "PREVEN*ESTATU, PREVEN*ESTATU - PRECUS*ESTATU "),
                   QStringLiteral(" from PRO075 ")},
                  QStringLiteral("CODPRO"), productCode);

    doc.htmlTitle(
        QStringLiteral("Relatório de Valorização do Estoque pelo Preço de Custo e Preço de Venda"));
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("CODPRO"), QStringLiteral("Produto"),
                       QStringLiteral("Saldo Estoque"), QStringLiteral("Preço Custo"),
                       QStringLiteral("Valor Custo"), QStringLiteral("Preço Vendas"),
                       QStringLiteral("Valor Venda"), QStringLiteral("Diferença")},
                      1);
    double costTotal = 0;
    double saleTotal = 0;
    for (query.first(); !query.eof(); query.next()) {
        doc.htmlRowStart();
        doc.htmlCell(CellAlign::Left, query.field(0).text());
        doc.htmlCell(CellAlign::Left, query.field(1).text());
        doc.htmlCell(CellAlign::Right, fixed2(query, 2, regional));
        doc.htmlCell(CellAlign::Right, fixed4(query, 3, regional));
        doc.htmlCell(CellAlign::Right, fixed2(query, 4, regional));
        doc.htmlCell(CellAlign::Right, fixed4(query, 5, regional));
        doc.htmlCell(CellAlign::Right, fixed2(query, 6, regional));
        doc.htmlCell(CellAlign::Right, fixed2(query, 7, regional));
        costTotal += number(query, 4, regional);
        saleTotal += number(query, 6, regional);
        doc.htmlRowEnd();
    }
    startTotalRow(doc);
    doc.htmlBoldNumberCell(formatFixed(costTotal, 2, regional), true);
    doc.htmlEmptyCell(CellAlign::Right);
    doc.htmlBoldNumberCell(formatFixed(saleTotal, 2, regional), false);
    doc.htmlBoldNumberCell(formatFixed(saleTotal - costTotal, 2, regional), false);
    doc.htmlRowEnd();
    doc.htmlEnd();
}

void appendAveragePriceValuation(Database& db, LineList& doc, const QString& productCode) {
    const Regional& regional = db.regional();
    // Each product with the average price of its movement with the highest
    // sequence, in one statement rather than one look-up per product.
    Query query(db);
    openByProduct(query,
                  {QStringLiteral("select PRO075.CODPRO, PRO075.DESPRO, PRO075.ESTATU, "
                                  "LATEST.PREMED"),
                   QStringLiteral(" from PRO075 left join EST250 LATEST"),
                   QStringLiteral(" on LATEST.CODPRO = PRO075.CODPRO and LATEST.SEQMOV ="),
                   QStringLiteral(" (select max(SEQMOV) from EST250 where EST250.CODPRO = "
                                  "PRO075.CODPRO)")},
                  QStringLiteral("PRO075.CODPRO"), productCode);

    doc.htmlTitle(QStringLiteral("Relatório de Valorização do Estoque"));
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("CODPRO"), QStringLiteral("Produto"),
                       QStringLiteral("Saldo Estoque"), QStringLiteral("Preço Médio"),
                       QStringLiteral("Valor do Estoque")});
    double total = 0;
    for (query.first(); !query.eof(); query.next()) {
        doc.htmlRowStart();
        doc.htmlCell(CellAlign::Left, query.field(0).text());
        doc.htmlCell(CellAlign::Left, query.field(1).text());
        doc.htmlCell(CellAlign::Right, fixed2(query, 2, regional));
        const Field price = query.field(3);
        const int stored = price.value().typeId();
        if (stored != QMetaType::Double && stored != QMetaType::LongLong &&
            price.text().isEmpty()) {
            doc.htmlCell(CellAlign::Right, formatFixed(0, 4, regional));
            doc.htmlCell(CellAlign::Right, formatFixed(0, 2, regional));
        } else {
            doc.htmlCell(CellAlign::Right, fixed4(query, 3, regional));
            const double value = number(query, 3, regional) * number(query, 2, regional);
            total += value;
            doc.htmlCell(CellAlign::Right, formatFixed(value, 2, regional));
        }
        doc.htmlRowEnd();
    }
    startTotalRow(doc);
    doc.htmlBoldNumberCell(formatFixed(total, 2, regional), true);
    doc.htmlRowEnd();
    doc.htmlEnd();
}

namespace {

void buildReport(Database& db, const QString& name, ReportFilters& filters, LineList& doc) {
    if (name == kInventory)
        appendInventoryReport(db, doc, filters.inventoryCode);
    else if (name == kReplenishment)
        appendReplenishmentReport(db, doc, filters.productCode, filters.onlyWithSuggestion);
    else if (name == kMovements)
        appendMovementReport(db, doc, filters);
    else if (name == kCostSale)
        appendCostSaleValuation(db, doc, filters.productCode);
    else if (name == kAveragePrice)
        appendAveragePriceValuation(db, doc, filters.productCode);
}

} // namespace

LineList managementReport(Database& db, const QString& name, ReportFilters& filters) {
    LineList doc;
    buildReport(db, name, filters, doc);
    return doc;
}

QString writeManagementReport(Database& db, const QString& name, ReportFilters& filters,
                              const QString& directory) {
    const QString path = reportPath(directory, QLatin1String(kHtmlReportFileName));
    LineList doc(path);
    buildReport(db, name, filters, doc);
    doc.commit();
    return path;
}

} // namespace orvela
