#pragma once

#include "app/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class DataSource;
class DBGrid;
class ImageButton;

/// Stored movements joined with their products, all or filtered by one
/// criterion; a double-click opens the movement page on the movement.
class MovementQueryPage : public Page {
    Q_OBJECT
public:
    MovementQueryPage(DataSource* result, QWidget* parent = nullptr);

    /// Titles and widths of the movement list, set after every load of it.
    static void setResultColumns(DBGrid* grid);

    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    ImageButton* Image10;
    DBGrid* DBGrid2;
    ImageButton* Image_VoltarConsMov;
    ImageButton* Image29;
    ImageButton* Image27;
};

} // namespace orvela
