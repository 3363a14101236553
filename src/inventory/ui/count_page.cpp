#include "inventory/ui/count_page.h"

#include "data/core/app_data.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "data/ui/error_box.h"
#include "data/ui/image_button.h"
#include "inventory/core/collector_file.h"
#include "inventory/core/count_pool.h"
#include "inventory/ui/step_progress.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orvela {

CountPage::CountPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Count, QStringLiteral("T11_Contagem"), QStringLiteral("Contagem do Inventário"),
           parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* counts = sources.DataSource_EST265;

    DBEdit7 = makeDBEdit("DBEdit7", counts, "CODPRO", b);
    DBEdit8 = makeDBEdit("DBEdit8", counts, "QTDCON", b);
    DBNavigator5 = new DBNavigator(b);
    DBNavigator5->setObjectName(QStringLiteral("DBNavigator5"));
    DBNavigator5->setDataSource(counts);
    DBGrid6 = makeDBGrid("DBGrid6", counts, b, false);
    DBGrid6->setColumns({{QStringLiteral("Código do Produto"), 150, QStringLiteral("CODPRO")},
                         {QStringLiteral("Quantidade Contada"), 150, QStringLiteral("QTDCON")}},
                        true);

    Image18 = makeImageButton("Image18", QStringLiteral("pesquisar"), kHintProductSearch, b, {},
                              kInlineImageSize);
    Image34 = makeImageButton("Image34", QStringLiteral("importar"),
                              QStringLiteral("Importar de Arquivo de Coletor"), b);
    Image19 = makeReturnButton("Image19", this);
    addHeaderButton(Image19);

    Edit_INV_Contagem = makeLineEdit("Edit_INV_Contagem", b);
    Edit_INV_Contagem->hide();
    Label_INV_Contagem = makeLabel(QStringLiteral("Inventário"), b, "Label_INV_Contagem");
    Label_INV_Contagem->hide();
    ListBox_imp = new QListWidget(b);
    ListBox_imp->setObjectName(QStringLiteral("ListBox_imp"));
    ListBox_imp->hide();

    Memo3 = makeNote("Memo3",
                     {QStringLiteral("Para ser obtido uma maior acertividade no processo de "),
                      QStringLiteral("inventário a contagem deve ser cega. Isto é, o "),
                      QStringLiteral("operador não deve saber o saldo atual contido no "),
                      QStringLiteral("sistema. Apenas contando e digitando a contagem para "),
                      QStringLiteral("o sistema apurar os acertos.")},
                     b);
    Memo3->setFocusPolicy(Qt::NoFocus);
    Memo4 = makeNote("Memo4",
                     {QStringLiteral("Pode ser utilizado coletores de "),
                      QStringLiteral("dados para fazer o inventário."),
                      QStringLiteral("O Lay-Out de importação é muito "),
                      QStringLiteral("simples Codigo do produto "),
                      QStringLiteral("separado por \";\" e a quantidade "),
                      QStringLiteral("contada, exemplo:"), QString(), QStringLiteral("123456;100"),
                      QStringLiteral("442233;200"), QStringLiteral("produto1;200"),
                      QStringLiteral("produto2;300")},
                     b, false);
    Memo4->setFocusPolicy(Qt::NoFocus);

    QHBoxLayout* code = boxWithButton(DBEdit7, Image18);
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(12);
    boxes->setVerticalSpacing(8);
    addLabelled(boxes, 0, 0, makeLabel(QStringLiteral("Codigo do Produto"), b), code, DBEdit7);
    addLabelled(boxes, 0, 1, makeLabel(QStringLiteral("Quantidade Contada"), b), DBEdit8);
    boxes->addWidget(DBNavigator5, 2, 0, 1, 2, Qt::AlignLeft);
    boxes->setColumnStretch(0, 3);
    boxes->setColumnStretch(1, 2);

    // Wide enough for its lines to stand as written.
    Memo3->setFixedSize(390, 88);
    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    top->addLayout(boxes, 1);
    top->addWidget(Memo3, 0, Qt::AlignTop);

    auto* import = new QVBoxLayout;
    import->setSpacing(6);
    import->addWidget(Image34, 0, Qt::AlignLeft);
    import->addWidget(Memo4, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(20);
    bottom->addWidget(DBGrid6, 3);
    bottom->addLayout(import, 2);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Digite a Contagem realizada"), b));
    layout->addLayout(top);
    layout->addSpacing(4);
    layout->addWidget(makeStepLabel(QStringLiteral("2o Passo - Digitação Rápida."), b));
    layout->addLayout(bottom, 1);

    setTabChain({DBEdit7, DBEdit8, DBNavigator5, DBGrid6});

    connectReturnToMenu(Image19);
    connect(Image18, &ImageButton::clicked, this, &CountPage::Image18Click);
    connect(DBNavigator5, &DBNavigator::buttonClicked, this, &CountPage::DBNavigator5Click);
    connect(Image34, &ImageButton::clicked, this, &CountPage::Image34Click);
}

void CountPage::prepare() {
    host().setOrigemPesquisa(SearchMode::Contagem);
    openIfClosed(m_data.ADOTable_EST265);
    Edit_INV_Contagem->clear();
    AtualizaContagem();
}

void CountPage::receivePickedProduct(const QString& code) {
    Table& counts = m_data.ADOTable_EST265;
    counts.insert();
    counts.fieldByName(QStringLiteral("CODPRO")).setText(code);
}

void CountPage::AtualizaContagem() {
    loadCountView(m_data.ADOQuery_EST265, Edit_INV_Contagem->text());
}

void CountPage::Image34Click() {
    runGuarded(this, [this] {
        if (!OpenDialog1) {
            OpenDialog1 = new QFileDialog(this);
            OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
            OpenDialog1->setFileMode(QFileDialog::ExistingFile);
            OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        }
        if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
            return;
        QFile file(OpenDialog1->selectedFiles().constFirst());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = collectorLines(decodeCollectorText(file.readAll()));
        file.close();
        ListBox_imp->clear();
        ListBox_imp->addItems(lines);

        QList<CollectorCount> counts;
        counts.reserve(lines.size());
        for (const QString& line : lines)
            counts.append(splitCollectorLine(line));

        // A count typed and not yet posted is stored first, as the grid's
        // own append would.
        Table& pool = m_data.ADOTable_EST265;
        if (pool.isOpen() && pool.isEditing())
            pool.post();
        StepProgress progress(this, QStringLiteral("Importando as contagens..."));
        try {
            importCollectorCounts(m_data.db(), counts, progress.callback());
        } catch (...) {
            // The lines before the failure are stored: show them.
            try {
                if (pool.isOpen())
                    pool.refresh();
            } catch (...) {
            }
            throw;
        }
        if (pool.isOpen())
            pool.refresh();
    });
}

void CountPage::Image18Click() {
    if (!confirmLeave())
        return;
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::Contagem); });
}

void CountPage::DBNavigator5Click() {
    runGuarded(this, [this] { AtualizaContagem(); });
}

} // namespace orvela
