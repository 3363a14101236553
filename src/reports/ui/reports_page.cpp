#include "reports/ui/reports_page.h"

#include "data/core/app_data.h"
#include "data/ui/data_sources.h"
#include "data/ui/error_box.h"
#include "data/ui/image_button.h"
#include "reports/core/line_list.h"
#include "reports/core/management_reports.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orvela {

QStringList ReportsPage::reportNames() {
    return managementReportNames();
}

ReportsPage::ReportsPage(AppData& data, DataSources&, QWidget* parent)
    : Page(PageId::Reports, QStringLiteral("T13_Relatorios"),
           QStringLiteral("Relatórios Gerenciais"), parent)
    , m_data(data) {
    QWidget* b = body();

    ComboBox_rel = makeChoiceBox("ComboBox_rel", reportNames(), b);
    Memo_Rel = makeNote("Memo_Rel", {}, b);
    Memo_Rel->setFocusPolicy(Qt::NoFocus);
    Memo_Rel->setFixedHeight(110);
    Edit_codpro_rel = makeLineEdit("Edit_codpro_rel", b);
    Edit_DatIni = makeLineEdit("Edit_DatIni", b);
    Edit_datfin = makeLineEdit("Edit_datfin", b);
    Edit_Inventario_rel = makeLineEdit("Edit_Inventario_rel", b);
    Image31 = makeImageButton("Image31", QStringLiteral("pesquisar"), kHintProductSearch, b, {},
                              kInlineImageSize);
    Image32 = makeImageButton("Image32", QStringLiteral("pesquisar"), kHintInventorySearch, b, {},
                              kInlineImageSize);
    Panel35 = makePanelButton("Panel35", "Label121", QStringLiteral("Executar Relatório"), b);
    Image30 = makeReturnButton("Image30", this);
    addHeaderButton(Image30);

    auto* comboLabel = makeLabel(QStringLiteral("Relatório a Executar:"), b);
    comboLabel->setBuddy(ComboBox_rel);

    auto* filters = new QGridLayout;
    filters->setHorizontalSpacing(16);
    filters->setVerticalSpacing(8);
    for (int column = 0; column < 3; ++column)
        filters->setColumnStretch(column, 1);
    addLabelled(filters, 0, 0, makeLabel(QStringLiteral("Codigo do Produto"), b),
                boxWithButton(Edit_codpro_rel, Image31), Edit_codpro_rel);
    addLabelled(filters, 0, 1, makeLabel(QStringLiteral("Data Inicial"), b), Edit_DatIni);
    addLabelled(filters, 0, 2, makeLabel(QStringLiteral("Data Final"), b), Edit_datfin);
    addLabelled(filters, 2, 0, makeLabel(QStringLiteral("Inventário"), b),
                boxWithButton(Edit_Inventario_rel, Image32), Edit_Inventario_rel);

    auto* run = new QHBoxLayout;
    run->addStretch();
    run->addWidget(Panel35);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Selecione o Relatório"), b));
    layout->addWidget(comboLabel);
    layout->addWidget(ComboBox_rel);
    layout->addWidget(Memo_Rel);
    layout->addSpacing(6);
    layout->addWidget(
        makeStepLabel(QStringLiteral("2o Passo - Definir os Filtros do Relatório"), b));
    layout->addLayout(filters);
    layout->addStretch();
    layout->addLayout(run);

    setTabChain({ComboBox_rel, Edit_codpro_rel, Edit_DatIni, Edit_datfin, Edit_Inventario_rel});

    connectReturnToMenu(Image30);
    connect(Image31, &ImageButton::clicked, this, &ReportsPage::Image31Click);
    connect(Image32, &ImageButton::clicked, this, &ReportsPage::Image32Click);
    connect(ComboBox_rel, &QComboBox::activated, this,
            [this] { runGuarded(this, [this] { ComboBox_relSelect(); }); });
    connect(Panel35, &PanelButton::clicked, this, &ReportsPage::Panel35Click);
}

void ReportsPage::prepare() {
    ComboBox_relSelect();
    Edit_codpro_rel->clear();
    Edit_DatIni->clear();
    Edit_datfin->clear();
}

void ReportsPage::receivePickedProduct(const QString& code) {
    Edit_codpro_rel->setText(code);
}

void ReportsPage::receivePickedInventory(const QString& code) {
    Edit_Inventario_rel->setText(code);
}

void ReportsPage::returnFromPicker(SearchMode mode) {
    if (mode == SearchMode::Relatorio)
        Edit_codpro_rel->clear();
    else if (mode == SearchMode::RelatorioInventario)
        Edit_Inventario_rel->clear();
}

void ReportsPage::ComboBox_relSelect() {
    Memo_Rel->clear();
    for (const QString& line : managementReportDescription(ComboBox_rel->currentText()))
        Memo_Rel->appendPlainText(line);
}

void ReportsPage::Panel35Click() {
    runGuarded(this, [this] {
        ReportFilters filters{Edit_codpro_rel->text(), Edit_DatIni->text(), Edit_datfin->text(),
                              Edit_Inventario_rel->text()};
        // Written as it is built: a long report takes no more memory than a
        // short one, and a failed run leaves the previous file in place.
        QString path;
        try {
            path = writeManagementReport(m_data.db(), ComboBox_rel->currentText(), filters,
                                         reportDirectory());
        } catch (...) {
            // The boxes keep what was typed, with the default dates the
            // movement report has just put in.
            Edit_DatIni->setText(filters.startDate);
            Edit_datfin->setText(filters.endDate);
            throw;
        }
        Edit_Inventario_rel->clear();
        Edit_codpro_rel->clear();
        Edit_DatIni->clear();
        Edit_datfin->clear();
        openReportFile(path);
    });
}

void ReportsPage::Image31Click() {
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::Relatorio); });
}

void ReportsPage::Image32Click() {
    runGuarded(this, [this] { openInventoryPicker(host(), SearchMode::RelatorioInventario); });
}

} // namespace orvela
