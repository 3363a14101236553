// The number text: whatever is typed either is refused or gives a value
// whose shown text is accepted back as the same value; and every finite
// double shows as a text that is accepted back.

#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "fuzz_check.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace orvela;

namespace {

// Two known findings of the data layer, left out when ORVELA_FUZZ_SKIP_KNOWN
// is set so that the fuzzer can look for other faults meanwhile: values whose
// 15-digit text rounds past the largest double are shown as a text that is
// refused, and the refusal's message is cut at a NUL.
bool skipKnown() {
    static const bool skip = std::getenv("ORVELA_FUZZ_SKIP_KNOWN") != nullptr;
    return skip;
}

bool skipped(double value) {
    return skipKnown() && std::fabs(value) >= 1.797693134862315e308;
}

void roundTrip(double value, const Regional& regional) {
    if (skipped(value))
        return;
    const QString shownText = formatNumber(value, regional);
    double back = 0;
    FUZZ_CHECK(tryParseNumber(shownText, regional, &back), "shown \"%s\" is refused",
               shown(shownText));
    // The text carries 15 digits: shown again, it is the same text.
    const QString again = formatNumber(back, regional);
    FUZZ_CHECK(again == shownText, "\"%s\" reads back as \"%s\"", shown(shownText), shown(again));
    for (int decimals : {2, 4}) {
        const QString fixed = formatFixed(value, decimals, regional);
        FUZZ_CHECK(tryParseNumber(fixed, regional, nullptr), "fixed \"%s\" is refused",
                   shown(fixed));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Regional regional = Regional::brazilian();
    if (data[0] & 1)
        regional.decimalSeparator = u'.';
    ++data;
    --size;

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    double value = 0;
    if (tryParseNumber(text, regional, &value)) {
        FUZZ_CHECK(std::isfinite(value), "\"%s\" gives a non-finite value", shown(text));
        roundTrip(value, regional);
        // The throwing form agrees.
        FUZZ_CHECK(parseNumber(text, regional) == value || std::isnan(value), "parse differs");
    } else {
        try {
            parseNumber(text, regional);
            FUZZ_CHECK(false, "\"%s\" refused and then taken", shown(text));
        } catch (const ConvertError& e) {
            FUZZ_CHECK(
                (skipKnown() && text.contains(QChar(0))) ||
                    e.message().endsWith(QStringLiteral(" is not a valid floating point value")),
                "message \"%s\"", shown(e.message()));
        }
    }

    // The same bytes as a double, as a computation could produce it.
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        if (std::isfinite(raw))
            roundTrip(raw, regional);
    }
    return 0;
}
