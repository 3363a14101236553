#include "app/ui/startup.h"

#include "app/ui/main_window.h"
#include "app/ui/start_database.h"
#include "backup/core/daily_backup.h"
#include "backup/ui/backup_notice.h"
#include "backup/ui/damaged_notice.h"
#include "backup/ui/restore_offer.h"
#include "data/common/error_box.h"
#include "data/core/app_data.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/schema.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace orvela {

namespace {

/// A refusal at start in Portuguese, naming the file and its folder, with
/// the engine's own account after it.
QString refusal(const Error& e, const QString& dbPath) {
    QString text = e.message().trimmed();
    // The window names its file as it opens it, relative to the working
    // directory: say which folder that is.
    const QString shown = QDir::toNativeSeparators(dbPath);
    text.replace(u'"' + QLatin1String(kDatabaseFileName) + u'"', u'"' + shown + u'"');
    if (!text.contains(shown))
        text += QStringLiteral(" (arquivo \"%1\")").arg(shown);
    const QString detail = e.detail().trimmed();
    if (!detail.isEmpty() && !e.message().contains(detail)) {
        const bool stop = text.endsWith(u'.');
        if (stop)
            text.chop(1);
        text += QStringLiteral(" (%1)").arg(detail) + (stop ? QStringLiteral(".") : QString());
    }
    const QString folder = QDir::toNativeSeparators(QFileInfo(dbPath).absolutePath());
    if (e.kind() == ErrorKind::ReadOnly)
        text +=
            QStringLiteral(" Verifique as permissões do arquivo e da pasta \"%1\".").arg(folder);
    else if (e.kind() == ErrorKind::Full)
        text += QStringLiteral(" Libere espaço no disco da pasta \"%1\".").arg(folder);
    return text;
}

void tell(bool showBox, const QString& reason) {
    if (showBox)
        showError(nullptr, reason); // also on stderr
    else
        logError(reason);
}

/// A server has no file to find damaged or to restore: its refusal is told
/// as the server's, and the program ends.
std::unique_ptr<TFORVELA> openOnServer(bool showBox, const DatabaseSetting& setting) {
    QString reason;
    try {
        return std::make_unique<TFORVELA>();
    } catch (const Error& e) {
        reason = e.message().contains(maskPassword(setting.connection))
                     ? e.message()
                     : serverFailureMessage(setting, e.detail());
    } catch (const std::exception& e) {
        reason = serverFailureMessage(setting, QString::fromLocal8Bit(e.what()));
    }
    tell(showBox, hidePassword(reason, setting.connection));
    return nullptr;
}

} // namespace

void installStartupBoxes() {
    setDamagedStoreHandler(showDamagedDatabase);
}

std::unique_ptr<TFORVELA> createMainWindow(bool showBox) {
    DatabaseSetting setting;
    try {
        setting = databaseSetting(QDir::currentPath());
    } catch (const Error& e) {
        tell(showBox, e.message());
        return nullptr;
    }
    if (setting.onServer())
        return openOnServer(showBox, setting);

    const QString dbPath = QDir::current().absoluteFilePath(kDatabaseFileName);
    // A second try follows only a restored backup.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString reason;
        bool damaged = false;
        try {
            // An empty file beside its copies is no first start: making a new
            // store there would hide the loss.
            if (emptyFileIsDamage(dbPath))
                throw Error(QStringLiteral("o arquivo está vazio (0 bytes)"), ErrorKind::Damaged,
                            QStringLiteral("o arquivo está vazio (0 bytes)"));
            return std::make_unique<TFORVELA>();
        } catch (const Error& e) {
            // The file was closed without a checkpoint: nothing was written
            // to it. A damaged one gets the newest backup named and offered.
            damaged = e.kind() == ErrorKind::Damaged || databaseIsDamaged(dbPath);
            if (!damaged)
                reason = refusal(e, dbPath);
            else if (e.kind() == ErrorKind::NotOurs)
                reason = damagedDatabaseMessage(
                    dbPath, QStringLiteral("o início do arquivo se perdeu e ele não é mais "
                                           "reconhecido como banco de dados"));
            else
                reason = damagedDatabaseMessage(dbPath, e.detail());
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
        if (damaged && showBox && attempt == 0) {
            if (offerRestore(nullptr, dbPath, reason))
                continue;
            return nullptr;
        }
        tell(showBox, reason);
        return nullptr;
    }
    return nullptr;
}

bool canShowWindows() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showMainWindow(TFORVELA& window) {
    QApplication::setWindowIcon(window.windowIcon());
    // Per user, not per data folder: it is the user's screen.
    window.rememberSizeIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/ORVELA/janela.ini"));
    window.show();
    // The day's copy runs in the background once the window is up.
    DatabaseSetting setting;
    try {
        setting = databaseSetting(QDir::currentPath());
    } catch (const Error&) {
        return; // told at start; the window opened on what was read then
    }
    if (setting.onServer())
        startServerBackup(&window, setting.connection, QDir::currentPath());
    else
        startDailyBackup(&window, QDir::current().absoluteFilePath(kDatabaseFileName),
                         QDate::currentDate(),
                         [&window](const QString& why) { window.data().db().markDamaged(why); });
}

} // namespace orvela
