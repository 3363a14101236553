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

    Edit2 = new QLineEdit(b);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    ComboBox2 = makeChoiceBox("ComboBox2",
                              {QStringLiteral("(Todos)"), QStringLiteral("Inventário"),
                               QStringLiteral("Data"), QStringLiteral("Observação"),
                               QStringLiteral("Situação")},
                              b);
    Image15 = makeImageButton("Image15", QStringLiteral("executar"), kHintRunSearch, b, {},
                              kInlineImageSize);
    DBGrid4 = new DBGrid(b);
    DBGrid4->setObjectName(QStringLiteral("DBGrid4"));
    DBGrid4->setDataSource(result);
    DBGrid4->setReadOnly(true);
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

    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(12);
    filters->setVerticalSpacing(2);
    addLabelled(filters, 0, 0, makeLabel(QStringLiteral("Pesquisar"), b), Edit2);
    addLabelled(filters, 0, 1, makeLabel(QStringLiteral("No Campo"), b), ComboBox2);
    filters->addWidget(Image15, 0, 2, 2, 1, Qt::AlignBottom);
    filters->setColumnMinimumWidth(0, 260);
    filters->setColumnMinimumWidth(1, 200);
    filters->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(18, 12, 18, 14);
    layout->setSpacing(8);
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
