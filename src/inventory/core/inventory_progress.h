#pragma once

#include <QtGlobal>
#include <functional>

namespace orvela {

/// Told how many items of a long step are done out of how many; returning
/// false stops the step after the item in hand. An empty function never stops.
using InventoryProgress = std::function<bool(qsizetype done, qsizetype total)>;

} // namespace orvela
