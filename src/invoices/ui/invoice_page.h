#pragma once

#include "invoices/core/invoice_import.h"
#include "widgets/ui/page.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace orvela {

class AppData;
class DataSources;
class ImageButton;
class PanelButton;

/// "Notas de Entrada" (TabSheet14): the suppliers' NF-e files chosen one by
/// one or by folder, each invoice with its state and its items with the
/// product each posts to; unmatched items are matched through the product
/// picker or made into new products, and ready invoices are posted.
class InvoicePage : public Page {
    Q_OBJECT
public:
    InvoicePage(AppData& data, DataSources& sources, QWidget* parent = nullptr);
    ~InvoicePage() override;

    void receivePickedProduct(const QString& code) override;

    /// Reads `files` into the list, with a progress box that can stop it.
    void loadFiles(const QStringList& files);
    const std::vector<InvoicePlan>& plans() const { return m_plans; }

public slots:
    void Panel_ArquivosClick();
    void Panel_PastaClick();
    /// Opens the product picker for the item chosen in the item grid.
    void Image_ProdutoClick();
    void Panel_NovoProdutoClick();
    /// Posts the invoice chosen in the invoice grid.
    void Panel_LancarClick();
    /// Posts every invoice whose items all have a product.
    void Panel_LancarTodasClick();
    /// Posts the exits that reverse an imported invoice its supplier cancelled.
    void Panel_EstornarClick();

private:
    InvoicePlan* currentPlan();
    int currentItem() const;
    void showPlans();
    void showItems();
    /// The factor box's number; 0 when it does not read as one.
    double typedFactor() const;

    AppData& m_data;
    std::unique_ptr<InvoiceStore> m_store;
    std::unique_ptr<InvoiceImporter> m_importer;
    std::vector<InvoicePlan> m_plans;
    int m_pickingPlan = -1; ///< the invoice and item the picker answers for
    int m_pickingItem = -1;

    PanelButton* Panel_Arquivos;
    PanelButton* Panel_Pasta;
    QCheckBox* CheckBox_ICMS;
    QTableWidget* Grid_Notas;
    QTableWidget* Grid_Itens;
    ImageButton* Image_Produto;
    QLineEdit* Edit_Fator;
    PanelButton* Panel_NovoProduto;
    PanelButton* Panel_Lancar;
    PanelButton* Panel_LancarTodas;
    PanelButton* Panel_Estornar;
    ImageButton* Image_VoltarNotas;
};

} // namespace orvela
