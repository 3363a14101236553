#include "movements/ui/recalc_page.h"

#include "data/ui/data_source.h"
#include "data/ui/db_grid.h"
#include "data/ui/error_box.h"
#include "data/ui/image_button.h"
#include "movements/core/recalculation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orvela {

RecalcPage::RecalcPage(AppData& data, DataSource* result, QWidget* parent)
    : Page(QStringLiteral("TabSheet12"), QStringLiteral("T12_Recalcular"),
           QStringLiteral("Recalcular Saldo"), parent)
    , m_data(data) {
    QWidget* b = body();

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

    connect(Panel31, &PanelButton::clicked, this, &RecalcPage::Panel31Click);
}

void RecalcPage::setResultColumns(DBGrid* grid) {
    int position = 0;
    for (const GridColumn& column : kRecalculationGridColumns)
        grid->setColumn(position++, column.title.toString(), column.width);
}

void RecalcPage::Panel31Click() {
    runGuarded(this, [this] { recalculateBalance(m_data, Edit_codpro->text()); });
    // Also after a failure: the grid then shows the rows as stored.
    setResultColumns(DBGrid7);
}

} // namespace orvela
