#pragma once

#include "data/core/errors.h"
#include "data/core/regional.h"
#include "data/core/value_text.h"

#include <QString>
#include <cmath>

namespace orvela {

/// Number text of a computed value. An overflow (a huge quantity over a tiny
/// balance, say) stops the computation here, before anything is written, so
/// that no infinity or NaN ever reaches a box or the file.
inline QString computedNumberText(double value, const Regional& regional) {
    if (!std::isfinite(value))
        throw Error(QStringLiteral("O cálculo resultou em um número fora do intervalo permitido. "
                                   "Verifique a quantidade e o valor; nada foi alterado."));
    return formatNumber(value, regional);
}

} // namespace orvela
