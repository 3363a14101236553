#pragma once

#include "app/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class DataSource;
class DBGrid;
class ImageButton;
class PanelButton;

/// Choice of the products of an inventory: a filtered product list whose
/// rows are confirmed into the inventory.
class ProductSelectionPage : public Page {
    Q_OBJECT
public:
    ProductSelectionPage(DataSource* result, QWidget* parent = nullptr);

    QLineEdit* Edit3;
    QComboBox* ComboBox3;
    ImageButton* Image17;
    DBGrid* DBGrid5;
    PanelButton* Panel20;
    ImageButton* Image16;
};

} // namespace orvela
