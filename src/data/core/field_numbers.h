#pragma once

// Numbers of stored fields read as their texts read, without building the
// texts: bulk work over many rows gives the same figures as the text path,
// rounded to the 15 significant digits a number's text shows.

#include "data/core/dataset.h"
#include "data/core/value_text.h"

#include <charconv>
#include <cmath>

namespace orvela {

/// `value` as its number text reads back (formatNumber, then parseNumber).
/// False where this shortcut cannot settle it: not finite, or out of range
/// once rounded; take the text path there.
inline bool roundedAsText(double value, double* rounded) {
    if (value == 0) {
        *rounded = 0; // also negative zero, whose text is "0"
        return true;
    }
    if (!std::isfinite(value))
        return false;
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    const auto [ptr, ec] = std::from_chars(buffer, end, *rounded);
    return ec == std::errc() && ptr == end;
}

/// parseNumber(field.text()), reading a number column's value directly.
inline double fieldNumber(const Field& field, const Regional& regional) {
    const QVariant stored = field.value();
    double rounded = 0;
    if (stored.typeId() == QMetaType::Double && roundedAsText(stored.toDouble(), &rounded))
        return rounded;
    if (stored.typeId() == QMetaType::LongLong) // its text has every digit
        return double(stored.toLongLong());
    return parseNumber(field.text(), regional);
}

/// formatPattern(field.text(), decimals): the fixed patterns round the
/// 15-digit form, which a number and its text share.
inline QString valueFixed(const QVariant& stored, int decimals, const Regional& regional) {
    if (stored.typeId() == QMetaType::Double && std::isfinite(stored.toDouble()))
        return formatFixed(stored.toDouble(), decimals, regional);
    if (stored.typeId() == QMetaType::LongLong)
        return formatFixed(double(stored.toLongLong()), decimals, regional);
    return formatFixed(parseNumber(valueText(stored, regional), regional), decimals, regional);
}

inline QString fieldFixed(const Field& field, int decimals, const Regional& regional) {
    return valueFixed(field.value(), decimals, regional);
}

/// A number column as read straight from the store, as the data set holds
/// it: an integer as a number, a text that is a plain number as that number,
/// any other text as it is.
inline QVariant asNumberColumn(const QVariant& raw) {
    switch (raw.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return raw.toDouble();
    case QMetaType::QString: {
        const QByteArray b = raw.toString().trimmed().toLatin1();
        double d = 0;
        const auto r = std::from_chars(b.constData(), b.constData() + b.size(), d);
        if (!b.isEmpty() && r.ec == std::errc() && r.ptr == b.constData() + b.size())
            return d;
        return raw;
    }
    default:
        return raw;
    }
}

} // namespace orvela
