#include "data/core/value_text.h"

#include "data/core/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace orvela {

namespace {

// A double rounded to 15 significant decimal digits: value = d1.d2d3... x 10^exponent.
// Digits carry no trailing zeros; zero is the single digit "0" with exponent 0.
struct Decimal15 {
    bool negative = false;
    std::string digits = "0";
    int exponent = 0;

    bool isZero() const { return digits == "0"; }
};

// std::to_chars rather than snprintf: the C library's printf family follows
// LC_NUMERIC, which Qt sets from the environment, so its decimal point and thus
// its output shape would change with the user's locale.
Decimal15 toDecimal15(double value) {
    Decimal15 result;
    if (value == 0.0) // also negative zero, which must not print a sign
        return result;
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    const std::string text(buffer, end); // "-d.dddddddddddddde+XX"
    std::size_t pos = 0;
    if (text[pos] == '-') {
        result.negative = true;
        ++pos;
    }
    const std::size_t e = text.find('e', pos);
    result.digits.clear();
    for (std::size_t i = pos; i < e; ++i) {
        if (text[i] != '.')
            result.digits += text[i];
    }
    result.digits.erase(result.digits.find_last_not_of('0') + 1);
    result.exponent = std::stoi(text.substr(e + 1));
    return result;
}

QString nonFinite(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// How a short date format orders and separates its fields. Formats that cannot
// be read back (month names, missing fields) are replaced by a numeric one in
// the same order, so that every formatted date parses again.
struct DateLayout {
    char order[3] = {'d', 'M', 'y'};
    QChar separator = u'/';
    QString format = QStringLiteral("dd/MM/yyyy");
};

DateLayout dateLayout(const QString& format) {
    DateLayout layout;
    char order[3] = {};
    int runLength[3] = {};
    int fields = 0;
    int gap = 0; // literal characters since the last field
    QChar separator;
    bool plain = true; // only d/dd, M/MM, yy/yyyy and one separator character
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == c)
                ++j;
            const int run = int(j - i);
            if (fields == 3)
                return layout;
            for (int k = 0; k < fields; ++k) {
                if (order[k] == c.toLatin1())
                    return layout;
            }
            if (fields > 0 && gap != 1)
                plain = false;
            order[fields] = c.toLatin1();
            runLength[fields] = run;
            ++fields;
            if (c == u'y' ? (run != 2 && run != 4) : run > 2)
                plain = false;
            gap = 0;
            i = j;
        } else if (c.category() == QChar::Other_Format) {
            // Direction marks some locales put around the separator; nobody types them.
            plain = false;
            ++i;
        } else if (c == u'\'') {
            // Quoted text cannot be read back; skip it whole.
            plain = false;
            const qsizetype close = format.indexOf(u'\'', i + 1);
            i = close < 0 ? format.size() : close + 1;
        } else {
            if (fields == 0 || fields == 3 || c.isLetter())
                plain = false;
            else if (separator.isNull())
                separator = c;
            else if (c != separator)
                plain = false;
            ++gap;
            ++i;
        }
    }
    if (fields != 3 || separator.isNull())
        return layout;

    for (int k = 0; k < 3; ++k)
        layout.order[k] = order[k];
    layout.separator = separator;
    if (plain) {
        layout.format = format;
        return layout;
    }
    QStringList parts;
    for (int k = 0; k < 3; ++k) {
        const int run = runLength[k];
        switch (order[k]) {
        case 'd':
            parts << (run == 1 ? QStringLiteral("d") : QStringLiteral("dd"));
            break;
        case 'M':
            parts << (run == 1 ? QStringLiteral("M") : QStringLiteral("MM"));
            break;
        default:
            parts << (run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
            break;
        }
    }
    layout.format = parts.join(separator);
    return layout;
}

} // namespace

QString formatNumber(double value, const Regional& regional) {
    // Infinities and NaN never come out of the stock computations; they get a
    // text here only so that a fault shows up readably. Callers must not store them.
    if (!std::isfinite(value))
        return nonFinite(value);
    const Decimal15 d = toDecimal15(value);
    if (d.isZero())
        return QStringLiteral("0");

    std::string out = d.negative ? "-" : "";
    const std::string& digits = d.digits;
    const std::string sep = "\x01"; // placeholder, replaced by the regional separator
    if (d.exponent >= 15 || d.exponent < -5) {
        out += digits[0];
        if (digits.size() > 1)
            out += sep + digits.substr(1);
        out += 'E' + std::to_string(d.exponent);
    } else if (d.exponent >= 0) {
        const std::size_t intDigits = std::size_t(d.exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + sep + digits.substr(intDigits);
        }
    } else {
        out += "0" + sep + std::string(std::size_t(-d.exponent - 1), '0') + digits;
    }
    QString result = QString::fromLatin1(out.data(), qsizetype(out.size()));
    result.replace(QChar(1), regional.decimalSeparator);
    return result;
}

bool tryParseNumber(const QString& text, const Regional& regional, double* value) {
    const QString t = text.trimmed();
    const qsizetype n = t.size();
    qsizetype i = 0;
    std::string normal; // the same number with '.' as separator and no '+'
    normal.reserve(std::size_t(n));

    bool negative = false;
    if (i < n && (t.at(i) == u'+' || t.at(i) == u'-')) {
        negative = t.at(i) == u'-';
        if (negative)
            normal += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSeparator = false;
    // Decimal position of the first significant digit, to tell overflow from underflow.
    long long leadPosition = 0;
    bool seenNonZero = false;
    int fractionZeros = 0;
    int integerDigits = 0;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (isAsciiDigit(c)) {
            ++mantissaDigits;
            if (!seenSeparator) {
                if (seenNonZero || c != u'0') {
                    seenNonZero = true;
                    ++integerDigits;
                }
            } else if (!seenNonZero) {
                if (c == u'0')
                    ++fractionZeros;
                else
                    seenNonZero = true;
            }
            normal += char(c.unicode());
        } else if (c == regional.decimalSeparator && !seenSeparator) {
            seenSeparator = true;
            normal += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    leadPosition = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);

    long long exponent = 0;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        normal += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < n && (t.at(i) == u'+' || t.at(i) == u'-')) {
            negativeExponent = t.at(i) == u'-';
            normal += char(t.at(i).unicode());
            ++i;
        }
        int exponentDigits = 0;
        for (; i < n && isAsciiDigit(t.at(i)); ++i) {
            ++exponentDigits;
            normal += char(t.at(i).unicode());
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (t.at(i).unicode() - u'0');
        }
        if (exponentDigits == 0)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    double result = 0;
    const char* first = normal.data();
    const char* last = first + normal.size();
    const auto [ptr, ec] = std::from_chars(first, last, result);
    if (ec == std::errc::result_out_of_range) {
        // Too small is zero. Too large is no usable number, except up to the
        // largest double as shown in 15 digits: what a field shows must be
        // accepted back.
        if (leadPosition + exponent > 0) {
            long double wide = 0;
            const auto [widePtr, wideEc] = std::from_chars(first, last, wide);
            if (wideEc != std::errc() || widePtr != last || std::fabs(wide) > 1.79769313486232e308L)
                return false;
            result =
                negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        } else {
            result = negative ? -0.0 : 0.0;
        }
    } else if (ec != std::errc() || ptr != last) {
        return false;
    }
    if (value)
        *value = result;
    return true;
}

double parseNumber(const QString& text, const Regional& regional) {
    double value = 0;
    if (!tryParseNumber(text, regional, &value))
        throw ConvertError::notANumber(text);
    return value;
}

QString formatFixed(double value, int decimals, const Regional& regional) {
    if (!std::isfinite(value))
        return nonFinite(value);
    if (decimals < 0)
        decimals = 0;
    // Rounding the 15-digit form, not the binary double, is what makes 2.675
    // (stored as 2.67499999...) come out as 2,68.
    const Decimal15 d = toDecimal15(value);

    // Digits of |value| x 10^decimals, cut after the units place and rounded.
    std::string scaled;
    const long long keep = (long long)d.exponent + 1 + decimals;
    if (!d.isZero() && keep >= 0) {
        const std::size_t k = std::size_t(keep);
        scaled = d.digits.substr(0, std::min(k, d.digits.size()));
        if (scaled.size() < k)
            scaled.append(k - scaled.size(), '0');
        if (k < d.digits.size() && d.digits[k] >= '5')
            incrementDigits(scaled);
    }
    if (scaled.size() < std::size_t(decimals) + 1)
        scaled.insert(0, std::size_t(decimals) + 1 - scaled.size(), '0');

    const bool zero = scaled.find_first_not_of('0') == std::string::npos;
    QString result;
    if (d.negative && !zero)
        result += u'-';
    const std::size_t intDigits = scaled.size() - std::size_t(decimals);
    result += QString::fromLatin1(scaled.data(), qsizetype(intDigits));
    if (decimals > 0) {
        result += regional.decimalSeparator;
        result += QString::fromLatin1(scaled.data() + intDigits, decimals);
    }
    return result;
}

QString formatDate(const QDate& date, const Regional& regional) {
    return date.toString(dateLayout(regional.shortDateFormat).format);
}

bool tryParseDate(const QString& text, const Regional& regional, QDate* date) {
    const DateLayout layout = dateLayout(regional.shortDateFormat);
    const QStringList parts = text.trimmed().split(layout.separator);
    if (parts.size() != 3)
        return false;

    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        const QString& part = parts.at(k);
        const qsizetype maxDigits = layout.order[k] == 'y' ? 4 : 2;
        if (part.isEmpty() || part.size() > maxDigits)
            return false;
        int number = 0;
        for (const QChar c : part) {
            if (!isAsciiDigit(c))
                return false;
            number = number * 10 + (c.unicode() - u'0');
        }
        switch (layout.order[k]) {
        case 'd':
            day = number;
            break;
        case 'M':
            month = number;
            break;
        default:
            // Two-digit years pivot at 50: 49 is 2049, 50 is 1950.
            year = part.size() <= 2 ? (number < 50 ? 2000 + number : 1900 + number) : number;
            break;
        }
    }
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    if (date)
        *date = QDate(year, month, day);
    return true;
}

QDate parseDate(const QString& text, const Regional& regional) {
    QDate date;
    if (!tryParseDate(text, regional, &date))
        throw ConvertError::notADate(text);
    return date;
}

} // namespace orvela
