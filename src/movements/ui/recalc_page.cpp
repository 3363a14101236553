#include "movements/ui/recalc_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_grid.h"
#include "movements/core/recalculation.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orvela {

namespace {
/// The movement list's titles and widths, set after every load of it.
const QList<GridColumn> kMovementColumns = {
    {QStringLiteral("Cod.Prod."), 80},
    {QStringLiteral("SEQMOV"), 50},
    {QStringLiteral("Ent/Sai"), 55},
    {QStringLiteral("Quantidade"), 80},
    {QStringLiteral("Estoque Atual"), 100},
    {QStringLiteral("Valor Mov."), 100, {}, 2},
    {QStringLiteral("Preço Médio"), 150, {}, 4},
};
} // namespace

RecalcPage::RecalcPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Recalculation, QStringLiteral("T12_Recalcular"),
           QStringLiteral("Recalcular Saldo"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* result = sources.DataSource_PES_PRO;

    Edit_codpro = makeLineEdit("Edit_codpro", b);
    Image25 = makeImageButton("Image25", QStringLiteral("pesquisar"), kHintProductSearch, b, {},
                              kInlineImageSize);
    DBGrid7 = makeDBGrid("DBGrid7", result, b);
    Panel31 = makePanelButton("Panel31", "Label_Recalcular", QStringLiteral("Recalcular Saldo"), b);
    Memo2 = makeNote("Memo2",
                     {QStringLiteral("Recalculos de Saldo de Estoque são "),
                      QStringLiteral("necessários toda vez  é alterado ou excluido "),
                      QStringLiteral("um registro de movimento de estoque.")},
                     b, false);
    Memo2->setFocusPolicy(Qt::NoFocus);
    // Wide enough for its lines to stand as written.
    Memo2->setFixedSize(330, 62);
    Image_VoltarRecalc = makeReturnButton("Image_VoltarRecalc", this);
    addHeaderButton(Image_VoltarRecalc);

    QHBoxLayout* code = boxWithButton(Edit_codpro, Image25);
    code->addSpacing(12);
    Panel31->setFixedHeight(28);
    code->addWidget(Panel31);
    auto* product = new QGridLayout;
    product->setHorizontalSpacing(12);
    product->setVerticalSpacing(8);
    addLabelled(product, 0, 0, makeLabel(QStringLiteral("Codigo do Produto"), b), code,
                Edit_codpro);
    product->setColumnMinimumWidth(0, 340);
    product->setColumnStretch(1, 1);
    product->addWidget(Memo2, 0, 2, 2, 1);

    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(18, 12, 18, 14);
    layout->setSpacing(8);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Selecione o Produto"), b));
    layout->addLayout(product);
    layout->addWidget(makeStepLabel(
        QStringLiteral("2o Passo - Movimentos de Estoque do Produto Selecionado"), b));
    layout->addWidget(DBGrid7, 1);

    setTabChain({Edit_codpro, Panel31, DBGrid7});

    connectReturnToMenu(Image_VoltarRecalc);
    connect(Image25, &ImageButton::clicked, this, &RecalcPage::Image25Click);
    connect(Panel31, &PanelButton::clicked, this, &RecalcPage::Panel31Click);
}

void RecalcPage::prepare() {
    openIfClosed(m_data.ADOTable_PRO075);
    openIfClosed(m_data.ADOTable_EST250);
    openIfClosed(m_data.ADOTable_EST265);
    Edit_codpro->clear();
    AtualizaRecalculo();
}

void RecalcPage::AtualizaRecalculo() {
    loadRecalculationList(m_data.ADOQuery_PES_PRO);
    DBGrid7->setColumns(kMovementColumns);
}

void RecalcPage::listProductMovements(const QString& code) {
    loadRecalculationList(m_data.ADOQuery_PES_PRO, code);
    DBGrid7->setColumns(kMovementColumns);
}

void RecalcPage::receivePickedProduct(const QString& code) {
    Edit_codpro->setText(code);
    listProductMovements(code);
}

void RecalcPage::returnFromPicker(SearchMode) {
    Edit_codpro->clear();
    AtualizaRecalculo();
}

void RecalcPage::Image25Click() {
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::Recalculo); });
}

void RecalcPage::Panel31Click() {
    const QString code = Edit_codpro->text();
    runGuarded(this, [&] { recalculateBalance(m_data.db(), code); });
    // Also after a failure: the grid then shows the rows as stored.
    runGuarded(this, [&] { listProductMovements(code); });
}

} // namespace orvela
