#pragma once

#include "app/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class DataSource;
class DBGrid;
class ImageButton;

/// Product search; also the product picker of the other pages, which hands
/// the double-clicked product back to the page that opened it.
class ProductSearchPage : public Page {
    Q_OBJECT
public:
    ProductSearchPage(DataSource* result, QWidget* parent = nullptr);

    /// Titles and widths of a product list (this page's and the inventory's
    /// product selection), set after every load of it.
    static void setResultColumns(DBGrid* grid);

    QLineEdit* Edit1_PESG;
    QComboBox* ComboBox1_PESG;
    ImageButton* Image7;
    DBGrid* DBGrid11;
    ImageButton* Image8;
    ImageButton* Image21;
    ImageButton* Image22;
};

} // namespace orvela
