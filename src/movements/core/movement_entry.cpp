#include "movements/core/movement_entry.h"

namespace orvela {

QString normalizedDirection(const QString& text) {
    if (text == QStringLiteral("saída"))
        return kSaida;
    if (text == QStringLiteral("entrada"))
        return kEntrada;
    return text;
}

QString normalizedType(const QString& text) {
    if (text == QStringLiteral("acerto"))
        return kAcerto;
    if (text == QStringLiteral("movimento"))
        return kMovimento;
    return text;
}

} // namespace orvela
