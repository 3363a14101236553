#include "data/core/errors.h"

namespace orvela {

Error::Error(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

// Built by concatenation rather than QString::arg so that a typed text holding
// "%1" or similar is quoted back unchanged.
ConvertError ConvertError::notANumber(const QString& text) {
    return ConvertError(u'\'' + text + QStringLiteral("' is not a valid floating point value"));
}

ConvertError ConvertError::notADate(const QString& text) {
    return ConvertError(u'\'' + text + QStringLiteral("' is not a valid date"));
}

RecordChangedError::RecordChangedError()
    : Error(QStringLiteral("O registro foi alterado ou excluído por outro usuário depois de lido. "
                           "Nada foi gravado; atualize os dados e tente de novo.")) {}

} // namespace orvela
