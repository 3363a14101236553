#include "queries/core/shelf_labels.h"

#include "data/core/database.h"
#include "data/core/dataset.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"

namespace orvela {

bool hasValidEanCheckDigit(QStringView digits) {
    if (digits.size() != 8 && digits.size() != 13)
        return false;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    // Weights 3 and 1 from the digit next to the check digit leftwards.
    int sum = 0;
    const qsizetype last = digits.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        const int digit = digits[i].unicode() - u'0';
        sum += ((last - i) % 2 == 1) ? 3 * digit : digit;
    }
    return (10 - sum % 10) % 10 == digits[last].unicode() - u'0';
}

LabelSymbology labelSymbology(const QString& code) {
    if (hasValidEanCheckDigit(code))
        return code.size() == 13 ? LabelSymbology::Ean13 : LabelSymbology::Ean8;
    return LabelSymbology::Code128;
}

QString labelPrice(const QVariant& price, const Regional& regional) {
    bool ok = false;
    const double value = price.toDouble(&ok);
    if (price.isNull() || !ok)
        return {};
    return QStringLiteral("R$ ") + formatFixed(value, 2, regional);
}

std::vector<ShelfLabel> shelfLabels(DataSet& result) {
    const int code = result.fieldIndex(QStringLiteral("CODPRO"));
    const int description = result.fieldIndex(QStringLiteral("DESPRO"));
    const int price = result.fieldIndex(QStringLiteral("PREVEN"));
    if (!result.isOpen() || code < 0 || description < 0 || price < 0)
        throw Error(QStringLiteral("A lista mostrada não é uma lista de produtos: pesquise os "
                                   "produtos antes de imprimir as etiquetas."));
    const Regional& regional = result.database().regional();
    const qsizetype rows = result.recordCount();
    std::vector<ShelfLabel> labels;
    labels.reserve(size_t(rows));
    for (qsizetype row = 0; row < rows; ++row)
        labels.push_back({result.textAt(row, code).trimmed(), result.textAt(row, description),
                          labelPrice(result.valueAt(row, price), regional)});
    return labels;
}

} // namespace orvela
