#include "queries/ui/product_search_page.h"

#include "data/ui/data_source.h"
#include "data/ui/db_grid.h"
#include "data/ui/image_button.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

ProductSearchPage::ProductSearchPage(DataSource* result, QWidget* parent)
    : Page(QStringLiteral("TabSheet6"), QStringLiteral("T6_PES_Prod"),
           QStringLiteral("Pesquisa de Produtos"), parent) {
    QWidget* b = body();

    Edit1_PESG = makeLineEdit("Edit1_PESG", b);
    ComboBox1_PESG =
        makeChoiceBox("ComboBox1_PESG",
                      {QStringLiteral("(Todos)"), QStringLiteral("Codigo do Produto"),
                       QStringLiteral("Descrição do Produto"), QStringLiteral("Grupo de Estoque"),
                       QStringLiteral("Localização")},
                      b);
    Image7 = makeRunSearchButton("Image7", b);
    DBGrid11 = makeDBGrid("DBGrid11", result, b);

    Image21 = makeImageButton("Image21", QStringLiteral("web"), kHintExportWeb, this);
    Image22 = makeImageButton("Image22", QStringLiteral("excel"), kHintExportExcel, this);
    Image8 = makeReturnButton("Image8", this);
    addHeaderButton(Image21);
    addHeaderButton(Image22);
    addHeaderButton(Image8);

    QGridLayout* filters = makeSearchFilters(b, Edit1_PESG, ComboBox1_PESG, Image7);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Definir filtros a pesquisar"), b));
    layout->addLayout(filters);
    layout->addWidget(
        makeStepLabel(QStringLiteral("2o Passo - Selecione o Registro com Duplo Clik"), b));
    layout->addWidget(DBGrid11, 1);

    setTabChain({Edit1_PESG, ComboBox1_PESG, DBGrid11});
}

void ProductSearchPage::setResultColumns(DBGrid* grid) {
    grid->setColumn(0, QStringLiteral("Codigo do Produto"), 100);
    grid->setColumn(1, QStringLiteral("Produto"), 200);
    grid->setColumn(2, QStringLiteral("Grupo"), 150);
    grid->setColumn(3, QStringLiteral("Localização"), 100);
    grid->setColumn(4, QStringLiteral("Preço Custo"), 80);
    grid->setColumn(5, QStringLiteral("Preço Venda"), 80);
    grid->setColumn(6, QStringLiteral("Estoque Minimo"), 80);
    grid->setColumn(7, QStringLiteral("Estoque Maximo"), 80);
    grid->setColumn(8, QStringLiteral("Saldo Atual"), 80);
}

} // namespace orvela
