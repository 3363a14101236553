#pragma once

#include "app/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class DataSource;
class DBGrid;
class ImageButton;

/// Inventory search; also the inventory picker of the inventory and report
/// pages.
class InventorySearchPage : public Page {
    Q_OBJECT
public:
    InventorySearchPage(DataSource* result, QWidget* parent = nullptr);

    QLineEdit* Edit2;
    QComboBox* ComboBox2;
    ImageButton* Image15;
    DBGrid* DBGrid4;
    ImageButton* Image13;
};

} // namespace orvela
