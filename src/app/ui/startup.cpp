#include "app/ui/startup.h"

#include "app/ui/main_window.h"
#include "data/core/errors.h"
#include "data/ui/error_box.h"

#include <QGuiApplication>

#include <exception>

namespace orvela {

std::unique_ptr<TFORVELA> createMainWindow(bool showBox) {
    QString reason;
    try {
        return std::make_unique<TFORVELA>();
    } catch (const Error& e) {
        reason = e.message();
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

} // namespace orvela
