#include "app/ui/start_database.h"

#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"

#include <QDir>

namespace orvela {

std::unique_ptr<Database> openStartDatabase(const Regional& regional) {
    return openDatabase(databaseSetting(QDir::currentPath()), regional);
}

std::unique_ptr<Database> openDatabase(const DatabaseSetting& setting, const Regional& regional) {
    if (!setting.onServer()) {
        const QString file = QString::fromLatin1(kDatabaseFileName);
        return std::make_unique<Database>(detail::createSqliteEngine(file, regional), file,
                                          regional);
    }
    const QString shown = maskPassword(setting.connection);
    try {
        return std::make_unique<Database>(
            detail::createPostgresEngine(setting.connection, regional), shown, regional);
    } catch (const Error& e) {
        throw Error(serverFailureMessage(setting.connection, e.detail()), e.kind(),
                    hidePassword(e.detail(), setting.connection));
    }
}

QString serverFailureMessage(const QString& connection, const QString& serverText) {
    QString text = QStringLiteral("Não foi possível usar o banco de dados no servidor \"%1\".")
                       .arg(maskPassword(connection));
    const QString said = hidePassword(serverText, connection).trimmed();
    if (!said.isEmpty())
        text += QStringLiteral("\nO servidor respondeu: %1").arg(said);
    text += QStringLiteral("\nVerifique a conexão com a rede, se o servidor está ligado e a "
                           "configuração em %1 ou em %2.")
                .arg(QLatin1String(kDatabaseVariable), QLatin1String(kSettingsFileName));
    return text;
}

} // namespace orvela
