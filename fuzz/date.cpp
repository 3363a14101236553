// The date text: whatever is typed under whatever short date format either is
// refused or gives a date whose shown text reads back as the same date.

#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstring>

using namespace orvela;

namespace {

/// Two-digit years pivot, so a date may come back a century away.
bool sameDate(const QDate& a, const QDate& b) {
    return a == b ||
           (a.day() == b.day() && a.month() == b.month() && (a.year() - b.year()) % 100 == 0);
}

void roundTrip(const QDate& date, const Regional& regional) {
    const QString shownText = formatDate(date, regional);
    QDate back;
    FUZZ_CHECK(tryParseDate(shownText, regional, &back),
               "%s shown as \"%s\" (format \"%s\") is refused",
               qPrintable(date.toString(Qt::ISODate)), shown(shownText),
               qPrintable(regional.shortDateFormat));
    FUZZ_CHECK(sameDate(date, back), "%s shown as \"%s\" reads back as %s",
               qPrintable(date.toString(Qt::ISODate)), shown(shownText),
               qPrintable(back.toString(Qt::ISODate)));
}

} // namespace

// Input: a short date format, a line end, then the typed text. Without a
// line end the format is the Brazilian one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Regional regional = Regional::brazilian();
    QString text = input;
    const qsizetype newline = input.indexOf(u'\n');
    if (newline >= 0) {
        regional.shortDateFormat = input.left(newline).left(40);
        text = input.mid(newline + 1);
        // A digit between the fields cannot be told from the fields' own
        // digits, nor a control character shown (known findings); no
        // system's short date format has either.
        for (const QChar c : regional.shortDateFormat)
            if (c.isDigit() || c.category() == QChar::Other_Control)
                return 0;
    }

    QDate date;
    if (tryParseDate(text, regional, &date)) {
        FUZZ_CHECK(date.isValid() && date.year() >= 1 && date.year() <= 9999,
                   "\"%s\" gives an impossible date", shown(text));
        roundTrip(date, regional);
    } else {
        try {
            parseDate(text, regional);
            FUZZ_CHECK(false, "\"%s\" refused and then taken", shown(text));
        } catch (const ConvertError&) {
        }
    }

    // Any date of the years 1 to 9999 shows as a text that reads back.
    if (size >= 4) {
        uint32_t n;
        std::memcpy(&n, data, sizeof n);
        const qint64 first = QDate(1, 1, 1).toJulianDay();
        const qint64 last = QDate(9999, 12, 31).toJulianDay();
        roundTrip(QDate::fromJulianDay(first + qint64(n % uint32_t(last - first + 1))), regional);
    }
    return 0;
}
