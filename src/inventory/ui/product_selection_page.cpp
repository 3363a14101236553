#include "inventory/ui/product_selection_page.h"

#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "data/ui/error_box.h"
#include "data/ui/image_button.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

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
    // A double-click on the list is left alone: it would return to whatever
    // inventory the inventory picker last showed, not to anything on this page.
}

void ProductSelectionPage::Image16Click() {
    runGuarded(this, [this] { leaveInventoryPicker(host()); });
}

} // namespace orvela
