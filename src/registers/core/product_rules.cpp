#include "registers/core/product_rules.h"

#include "data/core/database.h"
#include "data/core/dataset.h"
#include "data/core/value_text.h"

namespace orvela {

QString productDefault(ProductNumber box) {
    switch (box) {
    case ProductNumber::Minimum:
    case ProductNumber::Maximum:
        return QStringLiteral("1");
    case ProductNumber::CostPrice:
    case ProductNumber::SalePrice:
    case ProductNumber::Balance:
        break;
    }
    return QStringLiteral("0");
}

QString productColumn(ProductNumber box) {
    switch (box) {
    case ProductNumber::Minimum:
        return QStringLiteral("ESTMIN");
    case ProductNumber::Maximum:
        return QStringLiteral("ESTMAX");
    case ProductNumber::CostPrice:
        return QStringLiteral("PRECUS");
    case ProductNumber::SalePrice:
        return QStringLiteral("PREVEN");
    case ProductNumber::Balance:
        break;
    }
    return QStringLiteral("ESTATU");
}

QString noReplenishmentSuggestion() {
    return QString(19, u'_');
}

std::optional<double> replenishmentQuantity(double minimum, double maximum, double balance) {
    if (balance < minimum)
        return maximum - balance;
    return std::nullopt;
}

QString replenishmentSuggestion(const QString& minimum, const QString& maximum,
                                const QString& balance, const Regional& regional) {
    double min = 0;
    double max = 0;
    double bal = 0;
    // An empty text has no value to compare; it gives no suggestion rather
    // than counting as zero.
    if (minimum.isEmpty() || maximum.isEmpty() || balance.isEmpty() ||
        !tryParseNumber(minimum, regional, &min) || !tryParseNumber(maximum, regional, &max) ||
        !tryParseNumber(balance, regional, &bal))
        return noReplenishmentSuggestion();
    const std::optional<double> quantity = replenishmentQuantity(min, max, bal);
    return quantity ? formatNumber(*quantity, regional) : noReplenishmentSuggestion();
}

QString currentReplenishmentSuggestion(DataSet& products) {
    if (!products.isOpen() || products.isEmpty())
        return noReplenishmentSuggestion();
    const auto text = [&products](ProductNumber box) {
        const int field = products.fieldIndex(productColumn(box));
        return field >= 0 ? products.field(field).text() : QString();
    };
    return replenishmentSuggestion(text(ProductNumber::Minimum), text(ProductNumber::Maximum),
                                   text(ProductNumber::Balance), products.database().regional());
}

} // namespace orvela
