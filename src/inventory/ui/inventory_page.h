#pragma once

#include "widgets/ui/page.h"

class QCheckBox;

namespace orvela {

class AppData;
class DataSources;
class DBComboBox;
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class ImageButton;
class PanelButton;

/// An inventory's header (EST260) and the list of its selected products
/// (EST262), with the steps that carry the inventory to its close.
class InventoryPage : public Page {
    Q_OBJECT
public:
    InventoryPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

    /// Opens the product, count, movement and item tables, then
    /// Atualisa_Pes_Inv.
    void prepare() override;
    /// The picked inventory becomes the current header.
    void receivePickedInventory(const QString& code) override;
    void reloadList() override { Atualisa_Pes_Inv(); }

    void Atualisa_Pes_Inv();

public slots:
    /// The inventory search button: the inventory picker, mode "Inventario".
    void Image14Click();
    /// After any button of the header's navigator bar.
    void DBNavigator3Click();
    /// Today's date into an empty date box.
    void DBEdit_DATENVEnter();
    /// "Selecionar Produtos": the selection page, for an inventory in "Aberto".
    void Panel10Click();
    /// "Calcular Diferenças".
    void Panel11Click();
    /// "Lançar Acertos \ Fechar Inventário".
    void Panel12Click();
    /// The count sheet of the listed items.
    void Image23Click();

private:
    /// Hands the header boxes' typed texts over to the record, so that the
    /// record holds what the boxes show; false when a text was refused.
    bool flushHeaderBoxes();
    /// On a stored inventory that is closed or cancelled a step has nothing
    /// to do: says so (`what` names the step's work) and returns true.
    bool saidWhyClosed(const QString& what);
    /// Stores a pending edit of the header before a step writes to it.
    void postHeader();
    /// After a step changed items, counts, movements and products behind
    /// the tables' backs: the header shows what is stored, and the tables
    /// the step wrote are closed, as the pages that show them open them again.
    /// After a refused step (`ran` false) the header is left as it is.
    void afterStep(bool ran = true);
    void afterFailedStep() noexcept;

    AppData& m_data;
    DBEdit* DBEdit_codInv;
    DBEdit* DBEdit_DATENV;
    DBComboBox* DBComboBox2;
    DBMemo* DBMemo1;
    DBNavigator* DBNavigator3;
    DBGrid* DBGrid3;
    PanelButton* Panel10;
    PanelButton* Panel11;
    PanelButton* Panel12;
    ImageButton* Image23;
    /// The count sheet in the shelves' order rather than the list's.
    QCheckBox* CheckBox_FichaPorLocalizacao;
    ImageButton* Image14;
    ImageButton* Image12;
};

} // namespace orvela
