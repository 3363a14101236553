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

public slots:
    /// The return button, as the inventory picker's (Image13Click).
    void Image16Click();

private:
    AppData& m_data;
    QLineEdit* Edit3;
    QComboBox* ComboBox3;
    ImageButton* Image17;
    DBGrid* DBGrid5;
    PanelButton* Panel20;
    ImageButton* Image16;
};

} // namespace orvela
