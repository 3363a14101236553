#include "app/ui/start_database.h"

#include "data/common/error_box.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/postgres/postgres_factory.h"
#include "data/sqlite/sqlite_factory.h"
#include "data/ui/server_wait_box.h"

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
    installServerWaitBox();
    if (const QString warning = settingWarning(setting); !warning.isEmpty())
        logError(warning); // once, as the program starts
    try {
        return std::make_unique<Database>(
            detail::createPostgresEngine(setting.connection, regional), shown, regional);
    } catch (const Error& e) {
        throw Error(serverFailureMessage(setting, e.detail()), e.kind(),
                    hidePassword(e.detail(), setting.connection));
    }
}

QString serverFailureMessage(const DatabaseSetting& setting, const QString& serverText) {
    QString text = QStringLiteral("Não foi possível usar o banco de dados no servidor \"%1\".")
                       .arg(maskPassword(setting.connection));
    const QString said = hidePassword(serverText, setting.connection).trimmed();
    if (!said.isEmpty())
        text += QStringLiteral("\nO servidor respondeu: %1").arg(said);
    const bool configured = setting.origin == QLatin1String(kDatabaseVariable) ||
                            setting.origin.endsWith(QLatin1String(kSettingsFileName));
    text += configured ? QStringLiteral("\nVerifique a rede, se o servidor está ligado e a "
                                        "conexão em %1.")
                             .arg(QDir::toNativeSeparators(setting.origin))
                       : QStringLiteral("\nVerifique a rede, se o servidor está ligado e a "
                                        "conexão informada.");
    return text;
}

} // namespace orvela
