#pragma once

#include <QString>

namespace orvela {

class Page;

/// The fourteen pages of the main window, numbered as their TabSheet objects.
enum class PageId {
    Menu = 1,         ///< TabSheet1, T1
    Company,          ///< TabSheet2, T2
    Groups,           ///< TabSheet3, T3
    Product,          ///< TabSheet4, T4
    Movement,         ///< TabSheet5, T5
    ProductSearch,    ///< TabSheet6, T6: product search and picker
    MovementQuery,    ///< TabSheet7, T7
    Inventory,        ///< TabSheet8, T8
    InventorySearch,  ///< TabSheet9, T9: inventory search and picker
    ProductSelection, ///< TabSheet10, T10
    Count,            ///< TabSheet11, T11
    Recalculation,    ///< TabSheet12, T12
    Reports,          ///< TabSheet13, T13
    Invoices,         ///< TabSheet14, T14: supplier invoices (NF-e)
};
inline constexpr int kPageCount = 14;

/// The object name of a page: "TabSheet1" to "TabSheet14".
QString pageObjectName(PageId id);

/// The mode word OrigemPesquisa: which page opened a shared picker. Each
/// value but None stands for one exact text (searchModeText).
enum class SearchMode {
    None,
    Produto,
    Movimento,
    Contagem,
    ConsultaProduto,
    Relatorio,
    Recalculo,
    Inventario,
    RelatorioInventario,
    NotaEntrada,
};

/// "Produto", "Movimento", "Contagem", "Consulta_Produto", "Relatorio",
/// "Recalculo", "Inventario", "Relatorio_inventario"; empty for None.
QString searchModeText(SearchMode mode);
/// The mode whose text is exactly `text` (with case); None for any other.
SearchMode searchModeFromText(const QString& text);

/// What a page may ask of the window that shows it: page changes and the
/// mode word. Pages never reach into each other; they go through this.
class PageHost {
public:
    /// Hides all the pages, TabSheet1 to TabSheet14 in order.
    virtual void Limpatelas() = 0;
    /// Limpatelas, then shows that page as the only visible one.
    virtual void showPage(PageId id) = 0;
    virtual Page& page(PageId id) = 0;
    virtual SearchMode OrigemPesquisa() const = 0;
    virtual void setOrigemPesquisa(SearchMode mode) = 0;
    /// The shared return button: the menu, an empty mode word, and the
    /// product, movement, count and item tables closed.
    virtual void returnToMenu() = 0;

protected:
    ~PageHost() = default;
};

} // namespace orvela
