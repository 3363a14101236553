#include "app/ui/startup.h"

#include "app/ui/main_window.h"
#include "data/core/errors.h"
#include "data/ui/error_box.h"

#include <exception>

namespace orvela {

std::unique_ptr<TFORVELA> createMainWindow() {
    try {
        return std::make_unique<TFORVELA>();
    } catch (const Error& e) {
        showError(nullptr, e.message());
    } catch (const std::exception& e) {
        showError(nullptr, QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}

} // namespace orvela
