#include "queries/ui/inventory_search_page.h"

#include "data/ui/data_source.h"
#include "data/ui/db_grid.h"
#include "data/ui/image_button.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

InventorySearchPage::InventorySearchPage(DataSource* result, QWidget* parent)
    : Page(QStringLiteral("TabSheet9"), QStringLiteral("T9_PES_Inventario"),
           QStringLiteral("Pesquisar Inventário"), parent) {
    QWidget* b = body();

    Edit2 = makeLineEdit("Edit2", b);
    ComboBox2 = makeChoiceBox("ComboBox2",
                              {QStringLiteral("(Todos)"), QStringLiteral("Inventário"),
                               QStringLiteral("Data"), QStringLiteral("Observação"),
                               QStringLiteral("Situação")},
                              b);
    Image15 = makeRunSearchButton("Image15", b);
    DBGrid4 = makeDBGrid("DBGrid4", result, b);
    // Named, not positional: before the first search the list holds every
    // column of EST260 in its stored order.
    keepColumnsByName(DBGrid4, result,
                      {{QStringLiteral("CODINV"), QStringLiteral("Inventário"), 100},
                       {QStringLiteral("DATENT"), QStringLiteral("Data"), 90},
                       {QStringLiteral("SITINV"), QStringLiteral("Situação"), 90},
                       {QStringLiteral("OBSINV"), QStringLiteral("Observação"), 380}},
                      false);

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
}

} // namespace orvela
