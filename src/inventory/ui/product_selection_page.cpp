#include "inventory/ui/product_selection_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/ui/step_progress.h"
#include "queries/core/product_search.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/product_columns.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

namespace {
// Where "Confirmar Produtos" reads the code and the balance.
constexpr int kCodeColumn = 0;
constexpr int kBalanceColumn = 8;
} // namespace

ProductSelectionPage::ProductSelectionPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::ProductSelection, QStringLiteral("T10_SelectPro"),
           QStringLiteral("Selecionar Produtos"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* result = sources.DataSource_PES_PRO;

    Edit3 = makeLineEdit("Edit3", b);
    ComboBox3 = makeChoiceBox("ComboBox3",
                              {QStringLiteral("(Todos)"), QStringLiteral("Código do Produto"),
                               QStringLiteral("Descrição do Produto"),
                               QStringLiteral("Grupo de Estoque"), QStringLiteral("Localização")},
                              b);
    Image17 = makeRunSearchButton("Image17", b);
    DBGrid5 = makeDBGrid("DBGrid5", result, b);
    Panel20 = makePanelButton("Panel20", "Label94", QStringLiteral("Confirmar Produtos"), b);

    Image16 = makeReturnButton("Image16", this, kHintBackToInventory);
    addHeaderButton(Image16);

    QGridLayout* filters = makeSearchFilters(b, Edit3, ComboBox3, Image17);

    auto* confirm = new QHBoxLayout;
    confirm->addStretch();
    confirm->addWidget(Panel20);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Definir filtros a pesquisar"), b));
    layout->addLayout(filters);
    layout->addWidget(makeStepLabel(
        QStringLiteral(
            "2o Passo - Resultado da Pesquisa (Duplo Clik para selecionar o inventário)"),
        b));
    layout->addWidget(DBGrid5, 1);
    layout->addLayout(confirm);

    setTabChain({Edit3, ComboBox3, DBGrid5});

    connect(Image16, &ImageButton::clicked, this, &ProductSelectionPage::Image16Click);
    connect(Image17, &ImageButton::clicked, this, &ProductSelectionPage::Image17Click);
    connect(Panel20, &PanelButton::clicked, this, &ProductSelectionPage::Panel20Click);
    connect(DBGrid5, &DBGrid::rowDoubleClicked, this, &ProductSelectionPage::DBGrid5DblClick);
}

void ProductSelectionPage::titleList() {
    DBGrid5->setColumns(productGridColumns());
}

void ProductSelectionPage::prepare() {
    loadSelectableProducts(m_data.ADOQuery_PES_PRO);
    titleList();
    host().setOrigemPesquisa(SearchMode::Inventario);
}

void ProductSelectionPage::Image17Click() {
    runGuarded(this, [this] {
        searchProducts(m_data.ADOQuery_PES_PRO, ProductSearchForm::SelectionPage,
                       ComboBox3->currentText(), Edit3->text());
        titleList();
    });
}

void ProductSelectionPage::showInventory() {
    host().showPage(PageId::Inventory);
    host().page(PageId::Inventory).reloadList();
    host().setOrigemPesquisa(SearchMode::Inventario);
}

void ProductSelectionPage::Panel20Click() {
    runGuarded(this, [this] {
        // The inventory page's boxes, handed over to the header record when
        // this page was opened.
        Table& header = m_data.ADOTable_EST260;
        QString situation;
        QString code;
        if (header.isOpen()) {
            situation = header.fieldByName(QStringLiteral("SITINV")).text();
            code = header.fieldByName(QStringLiteral("CODINV")).text();
        }
        if (stepApplies(InventoryStep::ConfirmProducts, situation, code)) {
            Query& list = m_data.ADOQuery_PES_PRO;
            QList<ListedProduct> listed;
            if (list.isOpen() && list.fieldCount() > kBalanceColumn)
                listed = readListedProducts(m_data.db(), list, kCodeColumn, kBalanceColumn);
            ConfirmResult result;
            {
                StepProgress progress(this, QStringLiteral("Confirmando os produtos..."));
                result = confirmProducts(m_data.db(), situation, code, listed, progress.callback());
            }
            // A cancelled confirmation is carried on by confirming again,
            // which then notes the filter once.
            if (!result.cancelled) {
                header.edit();
                const std::optional<QString> line =
                    filterLine(ComboBox3->currentText(), Edit3->text());
                if (line) {
                    Field observation = header.fieldByName(QStringLiteral("OBSINV"));
                    observation.setText(appendObservationLine(observation.text(), *line));
                }
                header.post();
            }
        }
        showInventory();
    });
}

void ProductSelectionPage::DBGrid5DblClick() {
    runGuarded(this, [this] { showInventory(); });
}

void ProductSelectionPage::Image16Click() {
    runGuarded(this, [this] { leaveInventoryPicker(host()); });
}

} // namespace orvela
