#pragma once

#include <QString>

namespace orvela {

// The words of a movement's direction (ENTSAI) and type (TIPMOV), compared
// exactly, with case and accent.
inline const QString kEntrada = QStringLiteral("Entrada");
inline const QString kSaida = QStringLiteral("Saída");
inline const QString kMovimento = QStringLiteral("Movimento");
inline const QString kAcerto = QStringLiteral("Acerto");

/// What the sequence box holds to ask the posting for the next number.
inline const QString kNextSequence = QStringLiteral("0");

/// The direction box's text once it is left: "saída" and "entrada", typed
/// all in lower case, take their capital; any other text stays as typed.
QString normalizedDirection(const QString& text);

/// The type box's text once it is left: "acerto" and "movimento" take their
/// capital; any other text stays as typed.
QString normalizedType(const QString& text);

/// Whether leaving the type box with `type` (already normalised) puts "0"
/// into the value box. An adjustment is valued by the posting at the previous
/// average price, whatever was typed; but a stored movement being edited
/// without "0" in its sequence box is not computed again, and its value is
/// kept rather than lost.
inline bool resetsValue(const QString& type, bool newMovement, const QString& sequence) {
    return type == kAcerto && (newMovement || sequence == kNextSequence);
}

} // namespace orvela
