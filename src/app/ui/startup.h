#pragma once

#include <memory>

namespace orvela {

class TFORVELA;

/// Creates the main window on "ORVELA.mdb" in the working directory. When the
/// database cannot be used (damaged, foreign, no permission) it shows why in
/// a modal box and returns null, having written nothing.
std::unique_ptr<TFORVELA> createMainWindow();

} // namespace orvela
