#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "widgets/ui/app_title.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(orvela::kApplicationTitle);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);

    // With no one at the screen the reason goes to stderr alone, and the
    // program ends with a non-zero code instead of waiting on a box.
    const auto window = orvela::createMainWindow(orvela::canShowWindows());
    if (!window)
        return 1;
    orvela::showMainWindow(*window);
    return app.exec();
}
