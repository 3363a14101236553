#include "data/core/errors.h"
#include "data/core/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvela;

namespace {

Regional withSeparator(QChar separator) {
    Regional r;
    r.decimalSeparator = separator;
    return r;
}

Regional withDateFormat(const QString& format) {
    Regional r;
    r.shortDateFormat = format;
    return r;
}

const Regional br = Regional::brazilian();

} // namespace

class NumberRoundTrip : public ::testing::TestWithParam<char16_t> {};

TEST_P(NumberRoundTrip, TextSurvivesParseAndFormat) {
    const QChar sep = GetParam();
    const Regional regional = withSeparator(sep);
    for (double v : {0.0, 7.0, -2.0, 12.5, 0.1, -1234.5678, 1e-5, 1.5e20, -2.5e-7, 1.0 / 3,
                     123456789012345.0, 6.02214076e23}) {
        const QString text = formatNumber(v, regional);
        EXPECT_FALSE(text.contains(sep == u',' ? u'.' : u',')) << text.toStdString();
        const double back = parseNumber(text, regional);
        EXPECT_EQ(formatNumber(back, regional), text);
        EXPECT_NEAR(back, v, std::abs(v) * 1e-14);
    }
    EXPECT_EQ(formatNumber(12.5, regional), QStringLiteral("12") + sep + u'5');
    EXPECT_DOUBLE_EQ(parseNumber(QString(sep) + u'5', regional), 0.5);
    EXPECT_DOUBLE_EQ(parseNumber(QStringLiteral("-5") + sep, regional), -5.0);
}

INSTANTIATE_TEST_SUITE_P(Separators, NumberRoundTrip, ::testing::Values(u',', u'.'));

TEST(FormatNumber, KeepsFifteenSignificantDigits) {
    EXPECT_EQ(formatNumber(0.1 + 0.2, br), "0,3");
    EXPECT_EQ(formatNumber(1.0 / 3, br), "0,333333333333333");
    EXPECT_EQ(formatNumber(2.0 / 3, br), "0,666666666666667");
    EXPECT_EQ(formatNumber(1.1 * 3, br), "3,3");
    EXPECT_EQ(formatNumber(100.0 - 99.99, br),
              "0,0100000000000051"); // significant, not decimal, digits
    EXPECT_EQ(formatNumber(-0.0, br), "0");
    EXPECT_EQ(formatNumber(-2.0, br), "-2");
    EXPECT_EQ(formatNumber(1e14, br), "100000000000000");
    EXPECT_EQ(formatNumber(999999999999999.0, br), "999999999999999");
    // Rounding to 15 digits carries into a 16th integer digit.
    EXPECT_EQ(formatNumber(9999999999999999.0, br), "1E16");
    EXPECT_EQ(formatNumber(123456789.123456789, br), "123456789,123457");
}

TEST(FormatNumber, SwitchesToScientificAtTheThresholds) {
    EXPECT_EQ(formatNumber(0.00001, br), "0,00001");
    EXPECT_EQ(formatNumber(-0.000012, br), "-0,000012");
    EXPECT_EQ(formatNumber(0.0000099, br), "9,9E-6");
    EXPECT_EQ(formatNumber(1e-6, br), "1E-6");
    EXPECT_EQ(formatNumber(-2.5e-7, br), "-2,5E-7");
    EXPECT_EQ(formatNumber(1e15, br), "1E15");
    EXPECT_EQ(formatNumber(1.5e20, br), "1,5E20");
    EXPECT_EQ(formatNumber(-1.5e20, withSeparator(u'.')), "-1.5E20");
    EXPECT_EQ(formatNumber(1e-300, br), "1E-300");
    EXPECT_EQ(formatNumber(1e300, br), "1E300");
}

TEST(ParseNumber, AcceptsOnlyPlainRegionalNumbers) {
    EXPECT_DOUBLE_EQ(parseNumber("  -12,5  ", br), -12.5);
    EXPECT_DOUBLE_EQ(parseNumber("+3", br), 3.0);
    EXPECT_DOUBLE_EQ(parseNumber("1,5E3", br), 1500.0);
    EXPECT_DOUBLE_EQ(parseNumber("25e-1", br), 2.5);
    EXPECT_DOUBLE_EQ(parseNumber("1e+2", br), 100.0);
    EXPECT_DOUBLE_EQ(parseNumber("0,1", br), 0.1); // exact, not a locale-dependent approximation
    EXPECT_EQ(parseNumber("1e-400", br), 0.0);

    for (const char* bad : {"",      "   ", "-",   ",",   "-,",    "2.5",     "1.000,5", "1,000,5",
                            "1 000", "inf", "nan", "INF", "0x10",  "1e",      "1e+",     "e5",
                            "5,,",   "--5", "+-5", "12a", "1e400", "\xd9\xa1"}) {
        double v = 42;
        EXPECT_FALSE(tryParseNumber(QString::fromUtf8(bad), br, &v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
    EXPECT_FALSE(tryParseNumber("2,5", withSeparator(u'.'), nullptr));

    try {
        parseNumber(" 2.5", br);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "' 2.5' is not a valid floating point value");
    }
    EXPECT_EQ(ConvertError::notANumber(u"ação %1"_qs).message(),
              u"'ação %1' is not a valid floating point value"_qs);
}

TEST(FormatFixed, RoundsHalfAwayFromZeroOnFifteenDigits) {
    EXPECT_EQ(formatFixed(2.675, 2, br), "2,68");
    EXPECT_EQ(formatFixed(-2.675, 2, br), "-2,68");
    EXPECT_EQ(formatFixed(1.005, 2, br), "1,01");
    EXPECT_EQ(formatFixed(0.005, 2, br), "0,01");
    EXPECT_EQ(formatFixed(9.995, 2, br), "10,00");
    EXPECT_EQ(formatFixed(-0.004, 2, br), "0,00");
    EXPECT_EQ(formatFixed(0.0, 2, br), "0,00");
    EXPECT_EQ(formatFixed(7.0, 2, withSeparator(u'.')), "7.00");
    EXPECT_EQ(formatFixed(1e20, 2, br), "100000000000000000000,00");
    EXPECT_EQ(formatFixed(1e-6, 2, br), "0,00");
    EXPECT_EQ(formatFixed(123.45675, 4, br), "123,4568");
    EXPECT_EQ(formatFixed(-0.00005, 4, br), "-0,0001");
    EXPECT_EQ(formatFixed(0.00004999, 4, br), "0,0000");
}

TEST(Dates, ParseFollowsTheRegionalOrderAndRejectsNonsense) {
    EXPECT_EQ(parseDate("5/3/2024", br), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate(" 05/03/24 ", br), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate("1/1/49", br), QDate(2049, 1, 1));
    EXPECT_EQ(parseDate("1/1/50", br), QDate(1950, 1, 1));
    EXPECT_EQ(parseDate("29/02/2024", br), QDate(2024, 2, 29));
    EXPECT_EQ(parseDate("3/5/24", withDateFormat("M/d/yy")), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate("2024-03-05", withDateFormat("yyyy-MM-dd")), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate("5.3.2024", withDateFormat("dd.MM.yyyy")), QDate(2024, 3, 5));

    for (const char* bad : {"31/02/2024", "29/02/2023", "00/01/2024", "01/13/2024", "31/12/-2024",
                            "01/01/0000", "2024-03-05", "05/03", "05/03/2024/1", "a/b/c", "",
                            "5/3/20245", "005/3/2024", "5 /3/2024", "+5/3/2024"}) {
        EXPECT_FALSE(tryParseDate(bad, br, nullptr)) << bad;
    }
    EXPECT_FALSE(tryParseDate("13/31/2024", withDateFormat("M/d/yy"), nullptr));

    try {
        parseDate("31/02/2024", br);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'31/02/2024' is not a valid date");
    }
}

TEST(Dates, FormattedDatesParseBack) {
    const QDate day(2024, 3, 5);
    EXPECT_EQ(formatDate(day, br), "05/03/2024");
    EXPECT_EQ(formatDate(day, withDateFormat("M/d/yy")), "3/5/24");
    for (const Regional& r : {br, Regional::system(), withDateFormat("yyyy-MM-dd"),
                              withDateFormat("d MMM yyyy"), withDateFormat("yy. M. d.")}) {
        for (const QDate& d : {day, QDate(1999, 12, 31), QDate(2049, 1, 1)})
            EXPECT_EQ(parseDate(formatDate(d, r), r), d) << r.shortDateFormat.toStdString();
    }
    const Regional sys = Regional::system();
    EXPECT_EQ(parseNumber(formatNumber(-1234.5, sys), sys), -1234.5);
}

TEST(ParseNumber, WhatIsShownOfTheLargestNumbersIsAcceptedBack) {
    const double largest = std::numeric_limits<double>::max();
    for (double v : {largest, -largest, 1.7976931348623e308}) {
        const QString shown = formatNumber(v, br);
        double back = 0;
        ASSERT_TRUE(tryParseNumber(shown, br, &back)) << shown.toStdString();
        EXPECT_EQ(formatNumber(back, br), shown);
    }
    EXPECT_EQ(parseNumber("1,7976931348623157E308", br), largest);
    EXPECT_EQ(parseNumber("1,79769313486232E308", br), largest);
    EXPECT_EQ(parseNumber("-1,79769313486232E308", br), -largest);
    EXPECT_FALSE(tryParseNumber("1,79769313486233E308", br, nullptr));
    EXPECT_FALSE(tryParseNumber("1E400", br, nullptr));
}

TEST(ConversionErrors, MessageKeepsTheWholeText) {
    const QString typed = QString::fromUtf8("ab\0cd", 5);
    try {
        parseNumber(typed, br);
        FAIL();
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(),
                  u'\'' + typed + QStringLiteral("' is not a valid floating point value"));
        EXPECT_EQ(e.kind(), ErrorKind::Conversion);
    }
}
