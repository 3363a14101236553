#include "app/ui/startup.h"

#include "app/ui/main_window.h"
#include "backup/core/daily_backup.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/ui/error_box.h"

#include <QDir>

#include <exception>

namespace orvela {

std::unique_ptr<TFORVELA> createMainWindow() {
    try {
        return std::make_unique<TFORVELA>();
    } catch (const Error& e) {
        // A damaged file: say so and name the newest backup to restore.
        showError(nullptr, startupFailureMessage(
                               QDir::current().absoluteFilePath(kDatabaseFileName), e.message()));
    } catch (const std::exception& e) {
        showError(nullptr, QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}

} // namespace orvela
