#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "widgets/ui/app_title.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(orvela::kApplicationTitle);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);

    const auto window = orvela::createMainWindow();
    if (!window)
        return 1;
    QApplication::setWindowIcon(window->windowIcon());
    window->show();
    return app.exec();
}
