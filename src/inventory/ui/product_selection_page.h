#pragma once

#include "widgets/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class AppData;
class DataSources;
class DBGrid;
class ImageButton;
class PanelButton;

/// Choice of the products of an inventory: a filtered product list whose
/// rows are confirmed into the inventory.
class ProductSelectionPage : public Page {
    Q_OBJECT
public:
    ProductSelectionPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Every product in the list, in stored order, and the mode word
    /// "Inventario"; the filter boxes keep what they hold.
    void prepare() override;

public slots:
    /// The return button, as the inventory picker's (Image13Click).
    void Image16Click();
    /// The search by the filter boxes.
    void Image17Click();
    /// "Confirmar Produtos": the listed products into the inventory.
    void Panel20Click();
    /// A double-click in the list: back to the inventory, selecting nothing.
    void DBGrid5DblClick();

private:
    void titleList();
    /// Back to the inventory page with its item list reloaded.
    void showInventory();

    AppData& m_data;
    QLineEdit* Edit3;
    QComboBox* ComboBox3;
    ImageButton* Image17;
    DBGrid* DBGrid5;
    PanelButton* Panel20;
    ImageButton* Image16;
};

} // namespace orvela
