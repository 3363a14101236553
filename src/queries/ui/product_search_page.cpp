#include "queries/ui/product_search_page.h"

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
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvela {

ProductSearchPage::ProductSearchPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::ProductSearch, QStringLiteral("T6_PES_Prod"),
           QStringLiteral("Pesquisa de Produtos"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* result = sources.DataSource_PES_PRO;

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

    connect(DBGrid11, &DBGrid::rowDoubleClicked, this, &ProductSearchPage::DBGrid11DblClick);
    connect(Image8, &ImageButton::clicked, this, &ProductSearchPage::Image8Click);
}

QList<GridColumn> ProductSearchPage::productColumns() {
    return {
        {QStringLiteral("Codigo do Produto"), 100},
        {QStringLiteral("Produto"), 200},
        {QStringLiteral("Grupo"), 150},
        {QStringLiteral("Localização"), 100},
        {QStringLiteral("Preço Custo"), 80},
        {QStringLiteral("Preço Venda"), 80},
        {QStringLiteral("Estoque Minimo"), 80},
        {QStringLiteral("Estoque Maximo"), 80},
        {QStringLiteral("Saldo Atual"), 80},
    };
}

void ProductSearchPage::ATPESPRO() {
    Query& result = m_data.ADOQuery_PES_PRO;
    result.close();
    result.setSql({QStringLiteral("select * from PRO075 order by 1,2")});
    result.open();
    DBGrid11->setColumns(productColumns());
}

void ProductSearchPage::DBGrid11DblClick() {
    runGuarded(this, [this] {
        // Every list this page shows has the product code first.
        returnPickedProduct(host(), firstColumnText(m_data.ADOQuery_PES_PRO));
    });
}

void ProductSearchPage::Image8Click() {
    runGuarded(this, [this] { leaveProductPicker(host()); });
}

} // namespace orvela
