#pragma once

#include <memory>

namespace orvela {

class TFORVELA;

/// Hands the lower rooms the boxes that live above them: the error box gets
/// the damaged-file box, which offers the newest backup. Once, at start.
void installStartupBoxes();

/// Creates the main window on "ORVELA.mdb" in the working directory. When the
/// database cannot be used (damaged, foreign, no permission) it writes why on
/// stderr and, with `showBox`, also in a modal box; then it returns null,
/// having written nothing to the file. A damaged file's box offers the
/// newest backup; once it is restored the window opens on it.
std::unique_ptr<TFORVELA> createMainWindow(bool showBox = true);

/// Shows the window and then starts the day's backup in the background.
void showMainWindow(TFORVELA& window);

/// Whether a box can reach someone: not on the offscreen or minimal
/// platforms, where a modal box would wait for ever.
bool canShowWindows();

} // namespace orvela
