#pragma once

#include "widgets/ui/page.h"

class QCheckBox;
class QComboBox;
class QDate;
class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class AppData;
class DataSources;
class ImageButton;
class PanelButton;

/// The management reports: choice of the report, its description, its
/// filters and the run button.
class ReportsPage : public Page {
    Q_OBJECT
public:
    ReportsPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// The report names, in the order the list shows them.
    static QStringList reportNames();

    /// ComboBox_relSelect, then empties the product and date filters; the
    /// inventory filter keeps its text between visits.
    void prepare() override;
    /// The picked code goes into the product filter.
    void receivePickedProduct(const QString& code) override;
    /// The picked code goes into the inventory filter.
    void receivePickedInventory(const QString& code) override;
    /// Back from a picker without a pick: its filter is emptied.
    void returnFromPicker(SearchMode mode) override;

public slots:
    /// Shows the description of the report named exactly as the combo's text.
    void ComboBox_relSelect();
    /// Runs the chosen report with the filters, empties the four boxes and
    /// opens the file; a name that is no report writes an empty file.
    void Panel35Click();
    /// The product filter's search button: the product picker, mode "Relatorio".
    void Image31Click();
    /// The inventory filter's search button: the inventory picker, mode
    /// "Relatorio_inventario".
    void Image32Click();
    /// Writes the block H and block 0 files of the inventory at the date in
    /// Edit_DataPosicao, after a warning that lists the products left out
    /// for a negative balance.
    void Panel_BlocoHClick();

private:
    AppData& m_data;
    QComboBox* ComboBox_rel;
    QPlainTextEdit* Memo_Rel;
    QLineEdit* Edit_codpro_rel;
    QLineEdit* Edit_DatIni;
    QLineEdit* Edit_datfin;
    QLineEdit* Edit_Inventario_rel;
    ImageButton* Image31;
    ImageButton* Image32;
    PanelButton* Panel35;
    ImageButton* Image30;
    /// The replenishment report without the products that need nothing.
    QCheckBox* CheckBox_SoComSugestao;
    // The inventory book and its fiscal files.
    QLineEdit* Edit_DataPosicao;
    QComboBox* ComboBox_GrupoPosicao;
    QComboBox* ComboBox_MotInv;
    PanelButton* Panel_BlocoH;

    /// The date in Edit_DataPosicao; throws a readable error when it is none.
    QDate positionDate() const;
    void runInventoryBook();
};

} // namespace orvela
