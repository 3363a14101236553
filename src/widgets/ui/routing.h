#pragma once

#include "widgets/ui/page_host.h"

#include <QString>

// Page changes shared by several pages' handlers: a page opened by its menu
// button, the two shared pickers opened, and their results routed back by
// the mode word. Each may throw orvela::Error; the handlers show it.

namespace orvela {

/// Shows the page, then lets it prepare itself (a menu button).
void openPage(PageHost& host, PageId id);

/// Shows the product picker (T6) with the mode word `mode`, listing every product.
void openProductPicker(PageHost& host, SearchMode mode);
/// Shows the inventory picker (T9) with the mode word `mode`, its rows read again.
void openInventoryPicker(PageHost& host, SearchMode mode);

/// The page that a product picked, or the product picker left, leads to.
PageId productPickerTarget(SearchMode mode);
/// The page that an inventory picked, or the inventory picker left, leads to.
PageId inventoryPickerTarget(SearchMode mode);

/// A product double-clicked in the picker: the page named by the mode word
/// is shown and receives the code.
void returnPickedProduct(PageHost& host, const QString& code);
/// The product picker's return button.
void leaveProductPicker(PageHost& host);
/// An inventory double-clicked in the picker.
void returnPickedInventory(PageHost& host, const QString& code);
/// The inventory picker's return button; then the inventory page's and the
/// count page's lists are reloaded.
void leaveInventoryPicker(PageHost& host);

} // namespace orvela
