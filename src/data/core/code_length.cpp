#include "data/core/code_length.h"

#include "data/core/errors.h"

namespace orvela {

bool isCodeColumn(const QString& column) {
    for (const char* name : {"CODPRO", "GRUEST", "CODINV"})
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void checkCodeLength(const QString& table, const QString& column, const QVariant& value) {
    if (value.typeId() != QMetaType::QString || !isCodeColumn(column))
        return;
    const qsizetype length = value.toString().size();
    if (length > kMaxCodeLength)
        throw Error(QStringLiteral("O campo %1 de %2 aceita no máximo %3 caracteres; o valor "
                                   "informado tem %4. Nada foi gravado.")
                        .arg(column.toUpper(), table.toUpper(), QString::number(kMaxCodeLength),
                             QString::number(length)));
}

} // namespace orvela
