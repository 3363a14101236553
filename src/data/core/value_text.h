#pragma once

#include "data/core/regional.h"

#include <QDate>
#include <QString>

namespace orvela {

/// General number format: at most 15 significant digits, regional decimal
/// separator, no thousands separator, no trailing zeros; scientific only for
/// more than 15 integer digits or magnitudes below 0.00001 ("1E-6", "1,5E20").
QString formatNumber(double value, const Regional& regional);

/// Parses a number typed or stored as text; leading and trailing blanks are
/// ignored. Throws ConvertError "'%s' is not a valid floating point value".
double parseNumber(const QString& text, const Regional& regional);
bool tryParseNumber(const QString& text, const Regional& regional, double* value);

/// Report patterns "0.00" (decimals 2) and "0.0000" (decimals 4): rounded half
/// away from zero on the 15-digit decimal form, so 2.675 gives "2,68".
QString formatFixed(double value, int decimals, const Regional& regional);

/// Dates in the regional short form.
QString formatDate(const QDate& date, const Regional& regional);
/// Throws ConvertError "'%s' is not a valid date".
QDate parseDate(const QString& text, const Regional& regional);
bool tryParseDate(const QString& text, const Regional& regional, QDate* date);

} // namespace orvela
