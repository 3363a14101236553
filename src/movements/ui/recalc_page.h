#pragma once

#include "app/ui/page.h"

class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class AppData;
class DataSource;
class DBGrid;
class ImageButton;
class PanelButton;

/// Recalculation of one product's balance and average price over its whole
/// movement history.
class RecalcPage : public Page {
    Q_OBJECT
public:
    /// `result` must be the data source of data.ADOQuery_PES_PRO.
    RecalcPage(AppData& data, DataSource* result, QWidget* parent = nullptr);

    /// Titles and widths of the movement list, set after every load of it.
    static void setResultColumns(DBGrid* grid);

    QLineEdit* Edit_codpro;
    ImageButton* Image25;
    DBGrid* DBGrid7;
    PanelButton* Panel31;
    QPlainTextEdit* Memo2;
    ImageButton* Image_VoltarRecalc;

public slots:
    /// Recalculates the product named in Edit_codpro and shows its movements.
    void Panel31Click();

private:
    AppData& m_data;
};

} // namespace orvela
