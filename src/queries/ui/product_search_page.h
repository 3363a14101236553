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

/// Product search; also the product picker of the other pages, which hands
/// the double-clicked product back to the page that opened it.
class ProductSearchPage : public Page {
    Q_OBJECT
public:
    ProductSearchPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Lists every product (ATPESPRO).
    void prepare() override { ATPESPRO(); }

    /// Every product into the shared result, by code and description.
    void ATPESPRO();

public slots:
    /// Runs the search by the criterion and text of the page's boxes.
    void Image7Click();
    /// A double-click on a product: back to the page named by the mode word,
    /// with the product's code.
    void DBGrid11DblClick();
    /// The return button: back to the page named by the mode word.
    void Image8Click();
    /// The result as shown, as the HTML report, opened on the desktop.
    void Image21Click();
    /// The result as shown, as the semicolon-separated export.
    void Image22Click();
    /// The result as shown, as an XLSX workbook.
    void Image_PlanilhaClick();
    /// "Imprimir Etiquetas": a shelf label for every product listed, as
    /// ETIQUETAS.PDF, opened on the desktop.
    void Image_EtiquetasClick();

private:
    AppData& m_data;
    QLineEdit* Edit1_PESG;
    QComboBox* ComboBox1_PESG;
    ImageButton* Image7;
    DBGrid* DBGrid11;
    ImageButton* Image8;
    ImageButton* Image21;
    ImageButton* Image22;
    ImageButton* Image_Planilha;
    ImageButton* Image_Etiquetas;
};

} // namespace orvela
