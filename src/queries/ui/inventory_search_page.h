#pragma once

#include "widgets/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class AppData;
class DataSources;
class DBGrid;
class ImageButton;

/// Inventory search; also the inventory picker of the inventory and report
/// pages.
class InventorySearchPage : public Page {
    Q_OBJECT
public:
    InventorySearchPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Reads the list again with the statement it holds, so that it shows
    /// the current rows.
    void prepare() override;

public slots:
    /// Runs the search by the criterion and text of the page's boxes.
    void Image15Click();
    /// A double-click on an inventory: back to the page named by the mode
    /// word, with the inventory's code.
    void DBGrid4DblClick();
    /// The return button: back to the page named by the mode word.
    void Image13Click();

private:
    AppData& m_data;
    QLineEdit* Edit2;
    QComboBox* ComboBox2;
    ImageButton* Image15;
    DBGrid* DBGrid4;
    ImageButton* Image13;
};

} // namespace orvela
