#pragma once

#include "data/core/regional.h"

#include <QString>
#include <array>
#include <optional>

namespace orvela {

class DataSet;

/// The numeric boxes of a product that get a default when left empty.
enum class ProductNumber { Minimum, Maximum, CostPrice, SalePrice, Balance };

/// The default of an empty box: "1" for the stock limits, "0" otherwise.
QString productDefault(ProductNumber box);
/// The column the box is bound to: ESTMIN, ESTMAX, PRECUS, PREVEN, ESTATU.
QString productColumn(ProductNumber box);

/// Leaving the code box fills the empty numeric boxes in this order.
inline constexpr std::array<ProductNumber, 5> kDefaultsOnCodeExit{
    ProductNumber::Balance, ProductNumber::Maximum, ProductNumber::Minimum,
    ProductNumber::CostPrice, ProductNumber::SalePrice};

/// What the suggestion label shows when there is no suggestion: nineteen
/// underscores.
QString noReplenishmentSuggestion();

/// How much to buy: the maximum minus the balance when the balance is below
/// the minimum; nothing otherwise. The maximum is not required to be above
/// the minimum.
std::optional<double> replenishmentQuantity(double minimum, double maximum, double balance);

/// The suggestion label's text for a product whose minimum, maximum and
/// balance read as these texts: the quantity in general number format, or
/// the underscores when there is none, when any text is empty, or when a
/// text is not a number. Never throws.
QString replenishmentSuggestion(const QString& minimum, const QString& maximum,
                                const QString& balance, const Regional& regional);

/// The suggestion for the current record of a product table or query: the
/// underscores when it is closed, empty or on a new record.
QString currentReplenishmentSuggestion(DataSet& products);

} // namespace orvela
