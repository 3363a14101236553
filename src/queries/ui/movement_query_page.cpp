#include "queries/ui/movement_query_page.h"

#include "data/ui/data_source.h"
#include "data/ui/db_grid.h"
#include "data/ui/image_button.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

MovementQueryPage::MovementQueryPage(DataSource* result, QWidget* parent)
    : Page(QStringLiteral("TabSheet7"), QStringLiteral("T7_PES_Mov"),
           QStringLiteral("Ficha de Movimentação de Estoque"), parent) {
    QWidget* b = body();

    Edit1 = makeLineEdit("Edit1", b);
    ComboBox1 =
        makeChoiceBox("ComboBox1",
                      {QStringLiteral("(Todos)"), QStringLiteral("Codigo do Produto"),
                       QStringLiteral("Descrição do Produto"), QStringLiteral("Grupo de Estoque"),
                       QStringLiteral("Localização"), QStringLiteral("Data Movimentação"),
                       QStringLiteral("Parte do Código")},
                      b);
    Image10 = makeRunSearchButton("Image10", b);
    DBGrid2 = makeDBGrid("DBGrid2", result, b);

    Image29 = makeImageButton("Image29", QStringLiteral("web"), kHintExportWeb, this);
    Image27 = makeImageButton("Image27", QStringLiteral("excel"), kHintExportExcel, this);
    Image_VoltarConsMov = makeReturnButton("Image_VoltarConsMov", this);
    addHeaderButton(Image29);
    addHeaderButton(Image27);
    addHeaderButton(Image_VoltarConsMov);

    QGridLayout* filters = makeSearchFilters(b, Edit1, ComboBox1, Image10);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Definir filtros a pesquisar"), b));
    layout->addLayout(filters);
    layout->addWidget(makeStepLabel(QStringLiteral("2o Passo - Resultado da Pesquisa"), b));
    layout->addWidget(DBGrid2, 1);

    setTabChain({Edit1, ComboBox1, DBGrid2});
}

void MovementQueryPage::setResultColumns(DBGrid* grid) {
    grid->setColumn(0, QStringLiteral("Cod.Prod."), 80);
    grid->setColumn(1, QStringLiteral("Produto"), 180);
    grid->setColumn(2, QStringLiteral("SEQMOV"), 50);
    grid->setColumn(3, QStringLiteral("Dat.Mov."), 60);
    grid->setColumn(4, QStringLiteral("Ent/Sai"), 55);
    grid->setColumn(5, QStringLiteral("Quantidade"), 80);
    grid->setColumn(6, QStringLiteral("Estoque Atual"), 100);
    grid->setColumn(7, QStringLiteral("Tipo Mov."), 80);
    grid->setColumn(8, QStringLiteral("Valor Mov."), 100);
    grid->setColumn(9, QStringLiteral("Preço Médio"), 150);
    grid->setColumn(10, QStringLiteral("Grupo Estoque"), 200);
    grid->setColumn(11, QStringLiteral("Localização"), 100);
}

} // namespace orvela
