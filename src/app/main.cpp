#include "app/ui/main_window.h"
#include "app/ui/page.h"
#include "data/core/errors.h"
#include "data/ui/error_box.h"

#include <QApplication>
#include <QIcon>
#include <exception>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(orvela::kApplicationTitle);
    QApplication::setApplicationDisplayName(orvela::kApplicationTitle);

    std::unique_ptr<orvela::TFORVELA> window;
    try {
        window = std::make_unique<orvela::TFORVELA>();
    } catch (const std::exception& e) {
        // A damaged or foreign database, or one we may not open: say why and stop.
        const auto* error = dynamic_cast<const orvela::Error*>(&e);
        orvela::showError(nullptr, error ? error->message() : QString::fromLocal8Bit(e.what()));
        return 1;
    }
    QApplication::setWindowIcon(window->windowIcon());
    window->show();
    return app.exec();
}
