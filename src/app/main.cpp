#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "backup/ui/backup_notice.h"
#include "data/core/schema.h"
#include "widgets/ui/app_title.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(orvela::kApplicationTitle);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);

    const auto window = orvela::createMainWindow();
    if (!window)
        return 1;
    QApplication::setWindowIcon(window->windowIcon());
    window->show();
    // The day's copy runs in the background once the window is up.
    orvela::startDailyBackup(window.get(),
                             QDir::current().absoluteFilePath(orvela::kDatabaseFileName));
    return app.exec();
}
