#pragma once

#include "widgets/ui/page.h"

class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class AppData;
class DataSources;
class DBGrid;
class ImageButton;
class PanelButton;

/// Recalculation of one product's balance and average price over its whole
/// movement history.
class RecalcPage : public Page {
    Q_OBJECT
public:
    RecalcPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Opens the product, movement and count tables, empties the code box
    /// and lists every movement.
    void prepare() override;
    /// The picked code goes into the code box, and its movements are listed.
    void receivePickedProduct(const QString& code) override;
    /// Back from the picker without a pick: every movement again.
    void returnFromPicker(SearchMode mode) override;
    void reloadList() override { AtualizaRecalculo(); }

    /// Every movement of every product into the shared result.
    void AtualizaRecalculo();

public slots:
    /// The product search button: the product picker, mode "Recalculo".
    void Image25Click();
    /// Recalculates the product named in Edit_codpro and shows its movements.
    void Panel31Click();

private:
    /// One product's movements into the shared result.
    void listProductMovements(const QString& code);

    AppData& m_data;
    QLineEdit* Edit_codpro;
    ImageButton* Image25;
    DBGrid* DBGrid7;
    PanelButton* Panel31;
    QPlainTextEdit* Memo2;
    ImageButton* Image_VoltarRecalc;
};

} // namespace orvela
