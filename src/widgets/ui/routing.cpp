#include "widgets/ui/routing.h"

#include "widgets/ui/page.h"

namespace orvela {

void openPage(PageHost& host, PageId id) {
    host.showPage(id);
    host.page(id).prepare();
}

void openProductPicker(PageHost& host, SearchMode mode) {
    host.showPage(PageId::ProductSearch);
    host.setOrigemPesquisa(mode);
    host.page(PageId::ProductSearch).prepare();
}

void openInventoryPicker(PageHost& host, SearchMode mode) {
    host.showPage(PageId::InventorySearch);
    host.setOrigemPesquisa(mode);
    host.page(PageId::InventorySearch).prepare();
}

PageId productPickerTarget(SearchMode mode) {
    switch (mode) {
    case SearchMode::Produto:
        return PageId::Product;
    case SearchMode::Movimento:
        return PageId::Movement;
    case SearchMode::Contagem:
        return PageId::Count;
    case SearchMode::Relatorio:
        return PageId::Reports;
    case SearchMode::Recalculo:
        return PageId::Recalculation;
    case SearchMode::NotaEntrada:
        return PageId::Invoices;
    default:
        // The menu's product query, or no page to go back to.
        return PageId::Menu;
    }
}

PageId inventoryPickerTarget(SearchMode mode) {
    switch (mode) {
    case SearchMode::Inventario:
        return PageId::Inventory;
    case SearchMode::RelatorioInventario:
        return PageId::Reports;
    default:
        return PageId::Menu;
    }
}

void returnPickedProduct(PageHost& host, const QString& code) {
    const PageId target = productPickerTarget(host.OrigemPesquisa());
    host.showPage(target);
    host.page(target).receivePickedProduct(code);
}

void leaveProductPicker(PageHost& host) {
    const SearchMode mode = host.OrigemPesquisa();
    const PageId target = productPickerTarget(mode);
    host.showPage(target);
    host.page(target).returnFromPicker(mode);
}

void returnPickedInventory(PageHost& host, const QString& code) {
    const PageId target = inventoryPickerTarget(host.OrigemPesquisa());
    host.showPage(target);
    host.page(target).receivePickedInventory(code);
}

void leaveInventoryPicker(PageHost& host) {
    const SearchMode mode = host.OrigemPesquisa();
    const PageId target = inventoryPickerTarget(mode);
    host.showPage(target);
    host.page(target).returnFromPicker(mode);
    host.page(PageId::Inventory).reloadList();
    host.page(PageId::Count).reloadList();
}

} // namespace orvela
