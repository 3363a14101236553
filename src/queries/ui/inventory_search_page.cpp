#include "queries/ui/inventory_search_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "queries/core/inventory_search.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

InventorySearchPage::InventorySearchPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::InventorySearch, QStringLiteral("T9_PES_Inventario"),
           QStringLiteral("Pesquisar Inventário"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* result = sources.DataSource_PES_INV;

    Edit2 = makeLineEdit("Edit2", b);
    ComboBox2 = makeChoiceBox("ComboBox2", inventorySearchCriteria(), b);
    Image15 = makeRunSearchButton("Image15", b);
    DBGrid4 = makeDBGrid("DBGrid4", result, b);
    // Named, not positional: before the first search the list holds every
    // column of EST260 in its stored order.
    DBGrid4->setColumns({{QStringLiteral("Inventário"), 100, QStringLiteral("CODINV")},
                         {QStringLiteral("Data"), 90, QStringLiteral("DATENT")},
                         {QStringLiteral("Situação"), 90, QStringLiteral("SITINV")},
                         {QStringLiteral("Observação"), 380, QStringLiteral("OBSINV")}});

    Image13 = makeReturnButton("Image13", this, kHintBackToInventory);
    addHeaderButton(Image13);

    QGridLayout* filters = makeSearchFilters(b, Edit2, ComboBox2, Image15);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Definir filtros a pesquisar"), b));
    layout->addLayout(filters);
    layout->addWidget(makeStepLabel(
        QStringLiteral(
            "2o Passo - Resultado da Pesquisa (Duplo Clik para selecionar o inventário)"),
        b));
    layout->addWidget(DBGrid4, 1);

    setTabChain({Edit2, ComboBox2, DBGrid4});

    connect(DBGrid4, &DBGrid::rowDoubleClicked, this, &InventorySearchPage::DBGrid4DblClick);
    connect(Image13, &ImageButton::clicked, this, &InventorySearchPage::Image13Click);
    connect(Image15, &ImageButton::clicked, this, &InventorySearchPage::Image15Click);
}

void InventorySearchPage::prepare() {
    Query& inventories = m_data.ADOQuery_PES_INV;
    inventories.close();
    inventories.open();
}

void InventorySearchPage::Image15Click() {
    runGuarded(this, [this] {
        searchInventories(m_data.ADOQuery_PES_INV, ComboBox2->currentText(), Edit2->text());
    });
}

void InventorySearchPage::DBGrid4DblClick() {
    runGuarded(this,
               [this] { returnPickedInventory(host(), firstColumnText(m_data.ADOQuery_PES_INV)); });
}

void InventorySearchPage::Image13Click() {
    runGuarded(this, [this] { leaveInventoryPicker(host()); });
}

} // namespace orvela
