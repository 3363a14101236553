#include "app/ui/startup.h"

#include "app/ui/main_window.h"
#include "backup/core/daily_backup.h"
#include "backup/ui/backup_notice.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/ui/error_box.h"

#include <QApplication>
#include <QDir>

#include <exception>

namespace orvela {

std::unique_ptr<TFORVELA> createMainWindow(bool showBox) {
    QString reason;
    try {
        return std::make_unique<TFORVELA>();
    } catch (const Error& e) {
        // A damaged file: say so and name the newest backup to restore.
        reason =
            startupFailureMessage(QDir::current().absoluteFilePath(kDatabaseFileName), e.detail());
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (showBox)
        showError(nullptr, reason); // also on stderr
    else
        logError(reason);
    return nullptr;
}

bool canShowWindows() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showMainWindow(TFORVELA& window) {
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    // The day's copy runs in the background once the window is up.
    startDailyBackup(&window, QDir::current().absoluteFilePath(kDatabaseFileName));
}

} // namespace orvela
