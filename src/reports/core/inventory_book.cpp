#include "reports/core/inventory_book.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/value_text.h"

namespace orvela {

namespace {

const QString kCellEnd = QStringLiteral("   </td>");
const QString kNbsp = QStringLiteral("&nbsp;");

QString cents(qint64 value, const Regional& regional) {
    return formatFixed(double(value) / 100.0, 2, regional);
}

/// A subtotal or total row: the label under "Valor Unitário", the figure
/// under "Valor Total".
void totalRow(LineList& doc, const QString& label, qint64 total, const Regional& regional) {
    doc.htmlRowStart();
    doc.htmlEmptyCell(CellAlign::Left);
    doc.htmlEmptyCell(CellAlign::Left);
    doc.htmlEmptyCell(CellAlign::Left);
    doc.htmlEmptyCell(CellAlign::Right);
    doc.append(QStringLiteral("   <td valign=top align=\"right\">"));
    doc.append(QStringLiteral("<B>") + escapeHtml(label) + QStringLiteral(": </B>&nbsp;"));
    doc.append(kNbsp);
    doc.append(kCellEnd);
    doc.htmlBoldNumberCell(cents(total, regional), true);
    doc.htmlRowEnd();
}

/// Follows the code of a product whose movements were typed out of date order.
const QString kOutOfOrderMark = QStringLiteral(" (*)");

QString groupLabel(const QString& group) {
    return group.isEmpty() ? QStringLiteral("(sem grupo)") : group;
}

} // namespace

QString inventoryBookName() {
    return QStringLiteral("Registro de Inventário");
}

QStringList inventoryBookDescription() {
    return {QStringLiteral("O Registro de Inventário lista o estoque de cada produto na data de "
                           "posição, com o saldo e o preço médio do último movimento até essa "
                           "data, por grupo de estoque, com subtotais e o total geral."),
            QStringLiteral("Produtos sem saldo na data não são listados; produtos com saldo "
                           "negativo aparecem à parte e devem ser corrigidos antes da entrega."),
            QStringLiteral("\"Gerar Bloco H\" grava os arquivos do Bloco H e do Bloco 0 da EFD "
                           "ICMS/IPI para a mesma data, para o contador.")};
}

qint64 valueCents(const StockPosition& position) {
    // The printed form decides: the same rounding as every report figure.
    const QString text = formatFixed(position.value(), 2, Regional::brazilian());
    QString digits = text;
    digits.remove(u',');
    return digits.toLongLong();
}

CompanyHeading companyHeading(Database& db) {
    Query query(db);
    query.setReadOnly(true);
    query.setSql({QStringLiteral("select NOMEMP, CNPCPF, SIGUFS from EMP001")});
    query.open();
    CompanyHeading company;
    query.first();
    if (!query.eof()) {
        company.name = query.field(0).text();
        company.taxNumber = query.field(1).text();
        company.state = query.field(2).text();
    }
    return company;
}

InventoryBook inventoryBook(Database& db, const QDate& date, const QString& group) {
    const Regional& regional = db.regional();
    const CompanyHeading company = companyHeading(db);
    const std::vector<StockPosition> positions = stockPositionAt(db, date, group);

    InventoryBook book;
    LineList& doc = book.doc;
    doc.htmlTitle(inventoryBookName());
    doc.append(QStringLiteral("<B>Empresa: </B>") + escapeHtml(company.name) +
               QStringLiteral("<BR>"));
    doc.append(QStringLiteral("<B>CNPJ: </B>") + escapeHtml(company.taxNumber) +
               QStringLiteral("<BR>"));
    doc.append(QStringLiteral("<B>UF: </B>") + escapeHtml(company.state) + QStringLiteral("<BR>"));
    doc.append(QStringLiteral("<B>Estoque em: </B>") + formatDate(date, regional) +
               QStringLiteral("<BR>"));
    if (!group.isEmpty())
        doc.append(QStringLiteral("<B>Grupo de Estoque: </B>") + escapeHtml(group) +
                   QStringLiteral("<BR>"));
    doc.append(QStringLiteral("<BR>"));
    doc.htmlTableStart();
    doc.htmlHeaderRow({QStringLiteral("Código"), QStringLiteral("Descrição"),
                       QStringLiteral("Unidade"), QStringLiteral("Quantidade"),
                       QStringLiteral("Valor Unitário"), QStringLiteral("Valor Total")});

    InventoryBookGroup* current = nullptr;
    for (const StockPosition& p : positions) {
        if (p.outOfDateOrder)
            book.outOfDateOrder.push_back(p);
        if (p.quantity < 0)
            book.negative.push_back(p);
        if (p.quantity <= 0)
            continue;
        if (!current || current->name != p.group) {
            if (current)
                totalRow(doc, QStringLiteral("Total do grupo ") + groupLabel(current->name),
                         current->totalCents, regional);
            book.groups.push_back({p.group, 0, 0});
            current = &book.groups.back();
        }
        const qint64 value = valueCents(p);
        ++current->items;
        current->totalCents += value;
        ++book.items;
        book.totalCents += value;
        doc.htmlRowStart();
        doc.htmlCell(CellAlign::Left, p.outOfDateOrder ? p.code + kOutOfOrderMark : p.code);
        doc.htmlCell(CellAlign::Left, p.description);
        doc.htmlCell(CellAlign::Left, p.unit);
        doc.htmlCell(CellAlign::Right, formatFixed(p.quantity, 3, regional));
        doc.htmlCell(CellAlign::Right, formatFixed(p.averagePrice, 6, regional));
        doc.htmlCell(CellAlign::Right, cents(value, regional));
        doc.htmlRowEnd();
    }
    if (current)
        totalRow(doc, QStringLiteral("Total do grupo ") + groupLabel(current->name),
                 current->totalCents, regional);
    totalRow(doc, QStringLiteral("Total Geral"), book.totalCents, regional);
    doc.append(QStringLiteral("</table>"));

    if (!book.negative.empty()) {
        doc.append(QStringLiteral("<BR><B>Produtos com saldo negativo em ") +
                   formatDate(date, regional) +
                   QStringLiteral(", fora do registro (saldo negativo: corrija antes de "
                                  "entregar):</B><BR>"));
        for (const StockPosition& p : book.negative)
            doc.append(escapeHtml(p.code) + QStringLiteral(" - ") + escapeHtml(p.description) +
                       QStringLiteral(": ") + formatFixed(p.quantity, 3, regional) +
                       QStringLiteral("<BR>"));
    }
    if (!book.outOfDateOrder.empty()) {
        // The book walks the movements by date; the balances stored on each
        // movement, and the product's, follow the order they were typed in.
        doc.append(QStringLiteral("<BR><B>(*) Produtos com movimentos digitados fora da ordem "
                                  "das datas: o estoque acima segue as datas, os saldos "
                                  "gravados nos movimentos seguem a digitação. Confira os "
                                  "movimentos e recalcule o saldo desses produtos "
                                  "(Recalcular Saldo):</B><BR>"));
        for (const StockPosition& p : book.outOfDateOrder)
            doc.append(escapeHtml(p.code) + QStringLiteral(" - ") + escapeHtml(p.description) +
                       QStringLiteral("<BR>"));
    }
    doc.htmlEnd();
    return book;
}

} // namespace orvela
