#include "inventory/ui/inventory_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/value_text.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_memo.h"
#include "data/ui/db_navigator.h"
#include "inventory/core/inventory_closing.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/ui/step_progress.h"
#include "reports/core/count_sheet.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvela {

InventoryPage::InventoryPage(AppData& data, DataSources& sources, QWidget* parent)
    : Page(PageId::Inventory, QStringLiteral("T8_Inventário"),
           QStringLiteral("Inventário de Estoque"), parent)
    , m_data(data) {
    QWidget* b = body();
    DataSource* header = sources.DataSource_EST260;
    DataSource* items = sources.DataSource_PES_EST262;

    DBEdit_codInv = makeDBEdit("DBEdit_codInv", header, "CODINV", b);
    DBEdit_DATENV = makeDBEdit("DBEdit_DATENV", header, "DATENT", b);
    DBComboBox2 = new DBComboBox(b);
    DBComboBox2->setObjectName(QStringLiteral("DBComboBox2"));
    // Items first: the binding then shows the field's text, not the first item.
    DBComboBox2->addItems({QStringLiteral("Aberto"), QStringLiteral("Acertos"),
                           QStringLiteral("Fechado"), QStringLiteral("Cancelado")});
    // The situations are compared exactly: only the list's words are stored.
    DBComboBox2->setListOnly(true);
    DBComboBox2->setDataSource(header);
    DBComboBox2->setDataField(QStringLiteral("SITINV"));
    DBMemo1 = new DBMemo(b);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setDataSource(header);
    DBMemo1->setDataField(QStringLiteral("OBSINV"));
    // Takes the height of the boxes beside it rather than setting it.
    DBMemo1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    DBNavigator3 = new DBNavigator(b);
    DBNavigator3->setObjectName(QStringLiteral("DBNavigator3"));
    DBNavigator3->setDataSource(header);

    DBGrid3 = makeDBGrid("DBGrid3", items, b);
    DBGrid3->setColumns({{QStringLiteral("Inventário"), 90, QStringLiteral("CODINV")},
                         {QStringLiteral("Código do Produto"), 130, QStringLiteral("CODPRO")},
                         {QStringLiteral("Estoque Atual"), 95, QStringLiteral("ESTATU")},
                         {QStringLiteral("Quantidade Contada"), 125, QStringLiteral("QTDCON")},
                         {QStringLiteral("Diferença"), 80, QStringLiteral("DIFCON")},
                         {QStringLiteral("Seq.Mov."), 70, QStringLiteral("SEQMOV")},
                         {QStringLiteral("Dat.Mov"), 80, QStringLiteral("DATMOV")},
                         {QStringLiteral("Produto"), 200, QStringLiteral("DESPRO")}});
    // The description beside the code it belongs to.
    DBGrid3->showColumnAfter(7, 1);

    Panel10 = makePanelButton("Panel10", "Label78", QStringLiteral("Selecionar Produtos"), b);
    Panel11 = makePanelButton("Panel11", "Label80", QStringLiteral("Calcular Diferenças"), b);
    Panel12 = makePanelButton("Panel12", "Label81",
                              QStringLiteral("Lançar Acertos \\ Fechar Inventário"), b);

    Image23 = makeImageButton("Image23", QStringLiteral("imprimir"),
                              QStringLiteral("Imprimir Ficha de contagem"), this);
    Image14 = makeImageButton("Image14", QStringLiteral("pesquisar"), kHintInventorySearch, this);
    Image12 = makeReturnButton("Image12", this);
    addHeaderButton(Image23);
    addHeaderButton(Image14);
    addHeaderButton(Image12);

    auto* observationLabel = makeLabel(QStringLiteral("Observação"), b);
    observationLabel->setBuddy(DBMemo1);
    auto* observation = new QVBoxLayout;
    observation->setSpacing(2);
    observation->addWidget(observationLabel);
    observation->addWidget(DBMemo1, 1);

    auto* headerBoxes = new QGridLayout;
    headerBoxes->setHorizontalSpacing(12);
    headerBoxes->setVerticalSpacing(8);
    addLabelled(headerBoxes, 0, 0, makeLabel(QStringLiteral("Inventário"), b), DBEdit_codInv);
    addLabelled(headerBoxes, 0, 1, makeLabel(QStringLiteral("Data"), b), DBEdit_DATENV);
    addLabelled(headerBoxes, 2, 0, makeLabel(QStringLiteral("Situação"), b), DBComboBox2);
    headerBoxes->addWidget(DBNavigator3, 4, 0, 1, 2, Qt::AlignLeft);
    headerBoxes->setColumnMinimumWidth(0, 140);
    headerBoxes->setColumnMinimumWidth(1, 120);
    headerBoxes->addLayout(observation, 0, 2, 5, 1);
    headerBoxes->setColumnStretch(2, 1);

    CheckBox_FichaPorLocalizacao =
        new QCheckBox(QStringLiteral("Ficha de contagem pela localização"), b);
    CheckBox_FichaPorLocalizacao->setObjectName(QStringLiteral("CheckBox_FichaPorLocalizacao"));
    CheckBox_FichaPorLocalizacao->setToolTip(
        QStringLiteral("Imprime a ficha na ordem das prateleiras, como o conferente percorre o "
                       "estoque."));
    headerBoxes->addWidget(CheckBox_FichaPorLocalizacao, 5, 0, 1, 3, Qt::AlignLeft);

    auto* steps = new QHBoxLayout;
    steps->setSpacing(10);
    steps->addWidget(Panel10);
    steps->addWidget(Panel11);
    steps->addWidget(Panel12);

    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(18, 10, 18, 12);
    layout->setSpacing(6);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Dados do Inventário"), b));
    layout->addLayout(headerBoxes);
    layout->addSpacing(4);
    layout->addWidget(makeStepLabel(QStringLiteral("2o Passo - Produtos Selecionados"), b));
    layout->addWidget(DBGrid3, 1);
    layout->addLayout(steps);

    setTabChain({DBEdit_codInv, DBEdit_DATENV, DBComboBox2, DBMemo1, DBNavigator3, DBGrid3});

    connectReturnToMenu(Image12);
    connect(Image14, &ImageButton::clicked, this, &InventoryPage::Image14Click);
    connect(DBNavigator3, &DBNavigator::buttonClicked, this, &InventoryPage::DBNavigator3Click);
    connect(DBEdit_DATENV, &DBEdit::entered, this, &InventoryPage::DBEdit_DATENVEnter);
    connect(Panel10, &PanelButton::clicked, this, &InventoryPage::Panel10Click);
    connect(Panel11, &PanelButton::clicked, this, &InventoryPage::Panel11Click);
    connect(Panel12, &PanelButton::clicked, this, &InventoryPage::Panel12Click);
    connect(Image23, &ImageButton::clicked, this, &InventoryPage::Image23Click);
}

namespace {

QString differencesSummary(const QString& code, const DifferencesResult& r) {
    QString text = QStringLiteral("Diferenças do inventário %1 calculadas: %2 de %3 produtos "
                                  "com contagem.")
                       .arg(code)
                       .arg(r.takenOver)
                       .arg(r.items);
    const qsizetype never = r.items - r.takenOver;
    if (never == 1)
        text += QStringLiteral("\n1 produto nunca foi contado: fica sem acerto, com o saldo "
                               "que tinha.");
    else if (never > 1)
        text += QStringLiteral("\n%1 produtos nunca foram contados: ficam sem acerto, com o "
                               "saldo que tinham.")
                    .arg(never);
    return text;
}

} // namespace

void InventoryPage::prepare() {
    openIfClosed(m_data.ADOTable_PRO075);
    openIfClosed(m_data.ADOTable_EST265);
    openIfClosed(m_data.ADOTable_EST250);
    openIfClosed(m_data.ADOTable_EST262);
    Atualisa_Pes_Inv();
}

void InventoryPage::receivePickedInventory(const QString& code) {
    locateExactly(m_data.ADOTable_EST260, QStringLiteral("CODINV"), code);
    Atualisa_Pes_Inv();
}

void InventoryPage::Atualisa_Pes_Inv() {
    loadInventoryItems(m_data.ADOQuery_PES_EST262, DBEdit_codInv->text());
}

void InventoryPage::DBEdit_DATENVEnter() {
    // With no header shown, passing through the box must not start one.
    Table& header = m_data.ADOTable_EST260;
    if (!header.isOpen() || (!header.isEditing() && header.isEmpty()))
        return;
    if (DBEdit_DATENV->text().isEmpty())
        DBEdit_DATENV->setTextAsTyped(formatDate(QDate::currentDate(), m_data.regional()));
}

bool InventoryPage::flushHeaderBoxes() {
    return DBEdit_codInv->updateRecord() && DBEdit_DATENV->updateRecord() &&
           DBComboBox2->updateRecord() && DBMemo1->updateRecord();
}

void InventoryPage::postHeader() {
    Table& header = m_data.ADOTable_EST260;
    if (header.isOpen() && header.isEditing())
        header.post();
}

void InventoryPage::afterStep(bool ran) {
    // A refused step stored nothing, and a pending edit of the header stays
    // the user's to post or cancel: refreshing would post it.
    Table& header = m_data.ADOTable_EST260;
    if (ran && header.isOpen())
        header.refresh();
    Atualisa_Pes_Inv();
    m_data.ADOTable_PRO075.close();
    m_data.ADOTable_EST250.close();
    m_data.ADOTable_EST265.close();
    m_data.ADOTable_EST262.close();
}

void InventoryPage::afterFailedStep() noexcept {
    // The items done before the failure are stored: show them. The step's
    // own error is the one to report.
    try {
        afterStep();
    } catch (...) {
    }
}

bool InventoryPage::saidWhyClosed(const QString& what) {
    // A situation typed and not posted is the user's work in hand: no box.
    const QString situation = DBComboBox2->text();
    if (m_data.ADOTable_EST260.isEditing() || DBEdit_codInv->text().isEmpty() ||
        (situation != kFechado && situation != kCancelado))
        return false;
    showMessage(this, QStringLiteral("O inventário %1 está %2: %3.")
                          .arg(DBEdit_codInv->text(), situation.toLower(), what));
    return true;
}

void InventoryPage::Panel10Click() {
    runGuarded(this, [this] {
        if (saidWhyClosed(QStringLiteral("não recebe mais produtos")))
            return;
        if (!stepApplies(InventoryStep::SelectProducts, DBComboBox2->text(), DBEdit_codInv->text()))
            return;
        // The selection page reads the code and the situation from the record.
        if (!flushHeaderBoxes())
            return;
        openPage(host(), PageId::ProductSelection);
    });
}

void InventoryPage::Panel11Click() {
    runGuarded(this, [this] {
        const QString situation = DBComboBox2->text();
        const QString code = DBEdit_codInv->text();
        if (saidWhyClosed(QStringLiteral("suas diferenças já foram calculadas")))
            return;
        const bool applies = stepApplies(InventoryStep::ComputeDifferences, situation, code);
        DifferencesResult result;
        if (applies) {
            if (!flushHeaderBoxes())
                return;
            postHeader();
            // What this page shows must still be stored so when the step runs.
            const ShownInventory shown =
                shownInventory(m_data.ADOTable_EST260, m_data.ADOQuery_PES_EST262);
            StepProgress progress(this, QStringLiteral("Calculando as diferenças..."));
            try {
                result =
                    computeDifferences(m_data.db(), situation, code, progress.callback(), &shown);
            } catch (...) {
                afterFailedStep();
                throw;
            }
        }
        afterStep(applies);
        if (result.ran && !result.cancelled)
            showMessage(this, differencesSummary(code, result));
    });
}

void InventoryPage::Panel12Click() {
    runGuarded(this, [this] {
        const QString situation = DBComboBox2->text();
        const QString code = DBEdit_codInv->text();
        if (saidWhyClosed(situation == kFechado ? QStringLiteral("seus acertos já foram lançados")
                                                : QStringLiteral("não há acertos a lançar")))
            return;
        const bool applies = stepApplies(InventoryStep::PostAdjustments, situation, code);
        if (applies) {
            // Closing cannot be undone: ask first, No being the default.
            const QString question =
                QStringLiteral("Lançar %1 acertos e fechar o inventário %2? Não é possível "
                               "desfazer.")
                    .arg(pendingAdjustments(m_data.db(), code))
                    .arg(code);
            if (!askYesNo(this, question))
                return;
            if (!flushHeaderBoxes())
                return;
            postHeader();
            const ShownInventory shown =
                shownInventory(m_data.ADOTable_EST260, m_data.ADOQuery_PES_EST262);
            StepProgress progress(this, QStringLiteral("Lançando os acertos..."));
            try {
                postAdjustments(m_data.db(), situation, code, QDate::currentDate(),
                                progress.callback(), &shown);
            } catch (...) {
                afterFailedStep();
                throw;
            }
        }
        afterStep(applies);
    });
}

void InventoryPage::Image23Click() {
    runGuarded(this, [this] {
        const QString path =
            writeCountSheet(m_data.db(), m_data.ADOQuery_PES_EST262, DBEdit_codInv->text(),
                            DBEdit_DATENV->text(), QDir::currentPath(),
                            CheckBox_FichaPorLocalizacao->isChecked() ? CountSheetOrder::Location
                                                                      : CountSheetOrder::List);
        openReportFile(path);
    });
}

void InventoryPage::Image14Click() {
    if (!confirmLeave())
        return;
    runGuarded(this, [this] { openInventoryPicker(host(), SearchMode::Inventario); });
}

void InventoryPage::DBNavigator3Click() {
    runGuarded(this, [this] { Atualisa_Pes_Inv(); });
}

} // namespace orvela
