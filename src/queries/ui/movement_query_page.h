#pragma once

#include "data/ui/row_model.h"
#include "widgets/ui/page.h"

class QComboBox;
class QLineEdit;

namespace orvela {

class AppData;
class DataSources;
class DBGrid;
class ImageButton;

/// Stored movements joined with their products, all or filtered by one
/// criterion; a double-click opens the movement page on the movement.
class MovementQueryPage : public Page {
    Q_OBJECT
public:
    MovementQueryPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Titles and widths of the movement list, set after every load of it.
    static QList<GridColumn> movementColumns();

    /// Lists every movement.
    void prepare() override;

public slots:
    /// Runs the search by the criterion and text of the page's boxes.
    void Image10Click();
    /// The movement page, on the double-clicked movement.
    void DBGrid2DblClick();
    /// The result as shown, as the HTML report, opened on the desktop.
    void Image29Click();
    /// The result as shown, as the semicolon-separated export.
    void Image27Click();
    /// The result as shown, as an XLSX workbook.
    void Image_PlanilhaClick();
    /// "Gráfico do produto": the current row's product history as a chart.
    void Image_GraficoClick();

private:
    AppData& m_data;
    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    ImageButton* Image10;
    DBGrid* DBGrid2;
    ImageButton* Image_VoltarConsMov;
    ImageButton* Image29;
    ImageButton* Image27;
    ImageButton* Image_Grafico;
    ImageButton* Image_Planilha;
};

} // namespace orvela
