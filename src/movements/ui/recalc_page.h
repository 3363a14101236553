#pragma once

#include "app/ui/page.h"

class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class DataSource;
class DBGrid;
class ImageButton;
class PanelButton;

/// Recalculation of one product's balance and average price over its whole
/// movement history.
class RecalcPage : public Page {
    Q_OBJECT
public:
    RecalcPage(DataSource* result, QWidget* parent = nullptr);

    /// Titles and widths of the movement list, set after every load of it.
    static void setResultColumns(DBGrid* grid);

    QLineEdit* Edit_codpro;
    ImageButton* Image25;
    DBGrid* DBGrid7;
    PanelButton* Panel31;
    QPlainTextEdit* Memo2;
    ImageButton* Image_VoltarRecalc;
};

} // namespace orvela
