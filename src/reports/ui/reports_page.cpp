#include "reports/ui/reports_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "data/ui/data_sources.h"
#include "reports/core/bloco_h.h"
#include "reports/core/inventory_book.h"
#include "reports/core/line_list.h"
#include "reports/core/management_reports.h"
#include "reports/core/stock_position.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace orvela {

namespace {

/// The wait cursor while a whole stock is read (a second or two on a large file).
/// The usual inventory date: the last day of the previous year.
QDate defaultPositionDate() {
    return QDate(QDate::currentDate().year() - 1, 12, 31);
}

} // namespace

QStringList ReportsPage::reportNames() {
    return managementReportNames() + QStringList{inventoryBookName()};
}

ReportsPage::ReportsPage(AppData& data, DataSources&, QWidget* parent)
    : Page(PageId::Reports, QStringLiteral("T13_Relatorios"),
           QStringLiteral("Relatórios Gerenciais"), parent)
    , m_data(data) {
    QWidget* b = body();

    ComboBox_rel = makeChoiceBox("ComboBox_rel", reportNames(), b);
    // A typed name runs its report only as written: no completion into a
    // name, and with no completer Enter matches the names case-sensitively.
    ComboBox_rel->setCompleter(nullptr);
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
    CheckBox_SoComSugestao =
        new QCheckBox(QStringLiteral("Reposição: listar só os produtos com sugestão de compra"), b);
    CheckBox_SoComSugestao->setObjectName(QStringLiteral("CheckBox_SoComSugestao"));
    Image30 = makeReturnButton("Image30", this);
    addHeaderButton(Image30);
    Edit_DataPosicao = makeLineEdit("Edit_DataPosicao", b);
    ComboBox_GrupoPosicao = makeChoiceBox("ComboBox_GrupoPosicao", {QString()}, b);
    QStringList reasons;
    for (const InventoryReason& reason : inventoryReasons())
        reasons << reason.text;
    ComboBox_MotInv = makeChoiceBox("ComboBox_MotInv", reasons, b);
    // A reason whose records the program cannot write stays in the list,
    // disabled, saying what it requires.
    if (auto* model = qobject_cast<QStandardItemModel*>(ComboBox_MotInv->model())) {
        for (int i = 0; i < inventoryReasons().size(); ++i) {
            const InventoryReason& reason = inventoryReasons()[i];
            if (reason.requirement.isEmpty())
                continue;
            QStandardItem* item = model->item(i);
            item->setEnabled(false);
            item->setText(reason.text + QStringLiteral(" (") + reason.requirement + u')');
            item->setToolTip(QStringLiteral("Este motivo ") + reason.requirement + u'.');
        }
    }
    // Only the listed groups and reasons make sense: nothing to type here.
    ComboBox_GrupoPosicao->setEditable(false);
    ComboBox_MotInv->setEditable(false);
    // The long reasons must not widen their column past the others.
    ComboBox_MotInv->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox_MotInv->setMinimumContentsLength(12);
    Edit_PeriodoEFD = makeLineEdit("Edit_PeriodoEFD", b);
    Edit_PeriodoEFD->setPlaceholderText(QStringLiteral("mês seguinte à data"));
    Panel_BlocoH =
        makePanelButton("Panel_BlocoH", "Label_BlocoH", QStringLiteral("Gerar Bloco H"), b);
    Edit_DataPosicao->setText(formatDate(defaultPositionDate(), m_data.db().regional()));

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
    filters->addWidget(CheckBox_SoComSugestao, 3, 1, 1, 2, Qt::AlignBottom);
    addLabelled(filters, 4, 0, makeLabel(QStringLiteral("Data de Posição do Estoque"), b),
                Edit_DataPosicao);
    addLabelled(filters, 4, 1, makeLabel(QStringLiteral("Grupo de Estoque"), b),
                ComboBox_GrupoPosicao);
    addLabelled(filters, 4, 2, makeLabel(QStringLiteral("Motivo do Inventário (Bloco H)"), b),
                ComboBox_MotInv);
    addLabelled(filters, 6, 2, makeLabel(QStringLiteral("Mês do Arquivo da EFD (mm/aaaa)"), b),
                Edit_PeriodoEFD);

    auto* run = new QHBoxLayout;
    run->addStretch();
    run->addWidget(Panel_BlocoH);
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

    setTabChain({ComboBox_rel, Edit_codpro_rel, Edit_DatIni, Edit_datfin, Edit_Inventario_rel,
                 Edit_DataPosicao, ComboBox_GrupoPosicao, ComboBox_MotInv, Edit_PeriodoEFD});

    connectReturnToMenu(Image30);
    connect(Image31, &ImageButton::clicked, this, &ReportsPage::Image31Click);
    connect(Image32, &ImageButton::clicked, this, &ReportsPage::Image32Click);
    connect(ComboBox_rel, &QComboBox::activated, this,
            [this] { runGuarded(this, [this] { ComboBox_relSelect(); }); });
    connect(Panel35, &PanelButton::clicked, this, &ReportsPage::Panel35Click);
    connect(Panel_BlocoH, &PanelButton::clicked, this, &ReportsPage::Panel_BlocoHClick);
}

void ReportsPage::prepare() {
    ComboBox_relSelect();
    Edit_codpro_rel->clear();
    Edit_DatIni->clear();
    Edit_datfin->clear();
    Edit_DataPosicao->setText(formatDate(defaultPositionDate(), m_data.db().regional()));
    // The group list follows the register, keeping the chosen group.
    const QString group = ComboBox_GrupoPosicao->currentText();
    runGuarded(this, [&] {
        ComboBox_GrupoPosicao->clear();
        ComboBox_GrupoPosicao->addItems(QStringList{QString()} + stockGroupNames(m_data.db()));
        ComboBox_GrupoPosicao->setCurrentIndex(
            std::max(0, ComboBox_GrupoPosicao->findText(group, Qt::MatchExactly)));
    });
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
    const QString name = ComboBox_rel->currentText();
    const QStringList lines = name == inventoryBookName() ? inventoryBookDescription()
                                                          : managementReportDescription(name);
    for (const QString& line : lines)
        Memo_Rel->appendPlainText(line);
}

void ReportsPage::Panel35Click() {
    if (ComboBox_rel->currentText() == inventoryBookName()) {
        runGuarded(this, [this] { runInventoryBook(); });
        return;
    }
    runGuarded(this, [this] {
        ReportFilters filters{Edit_codpro_rel->text(), Edit_DatIni->text(), Edit_datfin->text(),
                              Edit_Inventario_rel->text(), CheckBox_SoComSugestao->isChecked()};
        // Written as it is built: a long report takes no more memory than a
        // short one, and a failed run leaves the previous file in place.
        const WaitCursor wait;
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

QDate ReportsPage::positionDate() const {
    const QString text = Edit_DataPosicao->text().trimmed();
    QDate date;
    if (!tryParseDate(text, m_data.db().regional(), &date) || !date.isValid() ||
        date.year() < 1900 || date.year() > 2900)
        throw Error(QStringLiteral("Data de posição do estoque inválida: \"") + text +
                    QStringLiteral("\". Digite a data como dd/mm/aaaa."));
    return date;
}

QDate ReportsPage::filePeriod(const QDate& date) const {
    const QString text = Edit_PeriodoEFD->text().trimmed();
    if (text.isEmpty())
        return defaultFilePeriod(date);
    static const QRegularExpression monthYear(QStringLiteral("\\A(\\d{1,2})/(\\d{4})\\z"));
    const auto m = monthYear.match(text);
    const int month = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (month < 1 || month > 12)
        throw Error(
            QStringLiteral("Mês do arquivo da EFD inválido: \"") + text +
            QStringLiteral("\". Digite o mês como mm/aaaa, ou deixe em branco para fevereiro "
                           "(inventário de 31/12) ou o mês seguinte à data."));
    return QDate(m.captured(2).toInt(), month, 1);
}

void ReportsPage::runInventoryBook() {
    const QDate date = positionDate();
    const WaitCursor wait;
    const InventoryBook book =
        inventoryBook(m_data.db(), date, ComboBox_GrupoPosicao->currentText());
    Edit_Inventario_rel->clear();
    Edit_codpro_rel->clear();
    Edit_DatIni->clear();
    Edit_datfin->clear();
    const QString path = reportPath(reportDirectory(), QLatin1String(kHtmlReportFileName));
    saveLines(book.doc.lines(), path);
    openReportFile(path);
}

void ReportsPage::Panel_BlocoHClick() {
    runGuarded(this, [this] {
        const QDate date = positionDate();
        const Regional& regional = m_data.db().regional();
        const QString reason = inventoryReasons().value(ComboBox_MotInv->currentIndex()).code;
        // The register holds the whole stock: every group goes into the file.
        FiscalInventory files;
        {
            const WaitCursor wait;
            files = fiscalInventory(stockPositionAt(m_data.db(), date), date, reason,
                                    storedItemData(m_data.db()));
        }
        // What the validator would refuse stops here, before any question.
        requireWritable(files, date);
        const QDate period = filePeriod(date);
        const FiscalEntity entity = storedEntity(m_data.db());
        // So do the company's data and the month, which record 0000 needs.
        importableFile(files, date, entity, period);
        // What the files leave out or leave for the accountant to complete,
        // in one question.
        constexpr std::size_t kListed = 20;
        QString text;
        const auto more = [&](std::size_t count) {
            if (count > kListed)
                text += QStringLiteral("\n... e mais %1 produtos.").arg(count - kListed);
        };
        if (!files.negative.empty()) {
            text = QStringLiteral("Produtos com saldo negativo em ") + formatDate(date, regional) +
                   QStringLiteral(" ficam fora do arquivo (saldo negativo: corrija "
                                  "antes de entregar):\n");
            for (std::size_t i = 0; i < files.negative.size() && i < kListed; ++i) {
                const StockPosition& p = files.negative[i];
                text += QStringLiteral("\n") + p.code + QStringLiteral(" - ") + p.description +
                        QStringLiteral(": ") + formatNumber(p.quantity, regional);
            }
            more(files.negative.size());
        }
        if (!files.withoutNcm.empty()) {
            if (!text.isEmpty())
                text += QStringLiteral("\n\n");
            text += QStringLiteral("Produtos sem NCM no cadastro vão no registro 0200 sem o "
                                   "código NCM (informe-o na página do produto ou o contador "
                                   "o completa):\n");
            for (std::size_t i = 0; i < files.withoutNcm.size() && i < kListed; ++i) {
                const StockPosition& p = files.withoutNcm[i];
                text += QStringLiteral("\n") + p.code + QStringLiteral(" - ") + p.description;
            }
            more(files.withoutNcm.size());
        }
        if (!text.isEmpty()) {
            text += QStringLiteral("\n\nGravar os arquivos assim?");
            if (!askYesNo(this, text))
                return;
        }
        const QString path = writeFiscalInventory(files, date, entity, period, reportDirectory());
        showMessage(this, QStringLiteral("Arquivo para o contador gravado:\n") + path +
                              QStringLiteral("\n\nPara importar no arquivo da EFD de %1.")
                                  .arg(period.toString(QStringLiteral("MM/yyyy"))) +
                              QStringLiteral("\n%1 produtos, valor total do inventário %2.")
                                  .arg(files.items)
                                  .arg(formatFixed(double(files.totalCents) / 100.0, 2, regional)));
    });
}

void ReportsPage::Image31Click() {
    runGuarded(this, [this] { openProductPicker(host(), SearchMode::Relatorio); });
}

void ReportsPage::Image32Click() {
    runGuarded(this, [this] { openInventoryPicker(host(), SearchMode::RelatorioInventario); });
}

} // namespace orvela
