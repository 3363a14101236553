#include "inventory/ui/count_page.h"

#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/value_text.h"
#include "data/ui/data_source.h"
#include "data/ui/data_sources.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "inventory/core/collector_file.h"
#include "inventory/core/count_pool.h"
#include "inventory/ui/step_progress.h"
#include "widgets/ui/page_builders.h"
#include "widgets/ui/routing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <new>

namespace orvela {

namespace {

// Readings come in bursts; the grid is reloaded once a burst pauses.
constexpr int kRefreshAfterMs = 150;
// Codes named in the import's summary; the rest are counted.
constexpr qsizetype kCodesInSummary = 30;

/// The import's progress, by the share of the file read; Cancel stops after
/// the line in hand, keeping the lines before it.
class ImportProgress {
public:
    ImportProgress(QWidget* parent, const QString& file)
        : m_dialog(parent)
        , m_what(QStringLiteral("Importando as contagens de %1...").arg(file)) {
        m_dialog.setObjectName(QStringLiteral("ProgressDialog_Importacao"));
        m_dialog.setWindowTitle(applicationCaption());
        m_dialog.setLabelText(m_what);
        m_dialog.setCancelButtonText(QStringLiteral("Cancelar"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(400);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setRange(0, 1000);
        m_dialog.setValue(0);
    }

    InventoryProgress callback() {
        return [this](qsizetype done, qsizetype total) {
            if (m_since.isValid() && m_since.elapsed() < 50 && done != total)
                return !m_dialog.wasCanceled();
            m_since.start();
            const int share = total > 0 ? int(done * 1000 / total) : 1000;
            m_dialog.setLabelText(QStringLiteral("%1\n%2% lido").arg(m_what).arg(share / 10));
            m_dialog.setValue(share);
            QCoreApplication::processEvents();
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
    QString m_what;
    QElapsedTimer m_since;
};

QString importSummary(const QString& file, const ImportResult& r) {
    QStringList lines;
    lines << (r.cancelled ? QStringLiteral("Importação de %1 interrompida: as linhas lidas até "
                                           "aqui ficaram gravadas.")
                          : QStringLiteral("Importação de %1 concluída."))
                 .arg(file);
    lines << QString();
    lines << QStringLiteral("Linhas lidas: %1").arg(r.lines);
    lines << QStringLiteral("Contagens incluídas: %1").arg(r.added);
    if (r.rule == RepeatedCounts::Sum) {
        lines << QStringLiteral("Códigos repetidos somados à sua contagem (contagens repetidas "
                                "somadas): %1")
                     .arg(r.summed);
    } else {
        lines << QStringLiteral("Códigos repetidos deixados de fora (vale a primeira contagem): %1")
                     .arg(r.alreadyCounted);
    }
    lines << QStringLiteral("Linhas vazias ou sem código: %1").arg(r.emptyCode);
    lines << QStringLiteral("Códigos não cadastrados (incluídos na contagem): %1")
                 .arg(r.unregistered);
    if (r.unregistered > 0) {
        const QStringList shown = r.unregisteredCodes.mid(0, kCodesInSummary);
        QString list = shown.join(QStringLiteral(", "));
        if (r.unregistered > shown.size())
            list += QStringLiteral(" e mais %1").arg(r.unregistered - shown.size());
        lines << list;
    }
    return lines.join(u'\n');
}

} // namespace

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

    Edit_Leitura = makeLineEdit("Edit_Leitura", b);
    Edit_QtdLeitura = makeLineEdit("Edit_QtdLeitura", b);
    Edit_QtdLeitura->setText(QStringLiteral("1"));
    Edit_QtdLeitura->setMaximumWidth(90);
    Label_Leitura = makeLabel(QString(), b, "Label_Leitura");
    Label_Leitura->setMinimumWidth(300);
    Button_DesfazerLeitura = new QPushButton(QStringLiteral("Desfazer última leitura"), b);
    Button_DesfazerLeitura->setObjectName(QStringLiteral("Button_DesfazerLeitura"));
    Button_DesfazerLeitura->setFocusPolicy(Qt::NoFocus);
    Button_DesfazerLeitura->setEnabled(false);
    ListBox_NaoCadastrados = new QListWidget(b);
    ListBox_NaoCadastrados->setObjectName(QStringLiteral("ListBox_NaoCadastrados"));
    ListBox_NaoCadastrados->setFocusPolicy(Qt::NoFocus);
    ListBox_NaoCadastrados->setMaximumHeight(70);
    Edit_Leitura->installEventFilter(this);
    DBEdit7->installEventFilter(this);
    Label_InventarioContagem = makeLabel(QString(), b, "Label_InventarioContagem");
    Label_InventarioContagem->setStyleSheet(QStringLiteral("font-weight: bold;"));
    CheckBox_SomarRepetidas = new QCheckBox(QStringLiteral("somar contagens repetidas"), b);
    CheckBox_SomarRepetidas->setObjectName(QStringLiteral("CheckBox_SomarRepetidas"));
    CheckBox_SomarRepetidas->setToolTip(
        QStringLiteral("Um código que aparece de novo no arquivo, ou que já tem contagem, soma "
                       "a sua quantidade à contagem (um produto em duas prateleiras). Sem esta "
                       "opção vale a primeira contagem de cada código."));
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshAfterMs);

    auto* scanner = new QGridLayout;
    scanner->setHorizontalSpacing(12);
    scanner->setVerticalSpacing(4);
    addLabelled(scanner, 0, 0, makeLabel(QStringLiteral("Leitura (leitor de código de barras)"), b),
                Edit_Leitura);
    addLabelled(scanner, 0, 1, makeLabel(QStringLiteral("Quantidade por leitura"), b),
                Edit_QtdLeitura);
    scanner->addWidget(Button_DesfazerLeitura, 1, 2, Qt::AlignBottom);
    scanner->addWidget(Label_Leitura, 2, 0, 1, 3);
    addLabelled(scanner, 3, 0, makeLabel(QStringLiteral("Códigos não cadastrados"), b),
                ListBox_NaoCadastrados);
    scanner->setColumnStretch(0, 3);
    scanner->setColumnStretch(3, 2);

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
    import->addWidget(CheckBox_SomarRepetidas, 0, Qt::AlignLeft);
    import->addWidget(Memo4, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(20);
    bottom->addWidget(DBGrid6, 3);
    bottom->addLayout(import, 2);

    QVBoxLayout* layout = makeBodyLayout(b);
    layout->addWidget(Label_InventarioContagem);
    layout->addWidget(makeStepLabel(QStringLiteral("1o Passo - Digite a Contagem realizada"), b));
    layout->addLayout(top);
    layout->addSpacing(4);
    layout->addWidget(makeStepLabel(QStringLiteral("Contagem com leitor de código de barras"), b));
    layout->addLayout(scanner);
    layout->addSpacing(4);
    layout->addWidget(makeStepLabel(QStringLiteral("2o Passo - Digitação Rápida."), b));
    layout->addLayout(bottom, 1);

    setTabChain({DBEdit7, DBEdit8, DBNavigator5, Edit_Leitura, Edit_QtdLeitura, DBGrid6});

    connectReturnToMenu(Image19);
    connect(Image18, &ImageButton::clicked, this, &CountPage::Image18Click);
    connect(DBNavigator5, &DBNavigator::buttonClicked, this, &CountPage::DBNavigator5Click);
    connect(Image34, &ImageButton::clicked, this, &CountPage::Image34Click);
    connect(Edit_Leitura, &QLineEdit::returnPressed, this, &CountPage::Edit_LeituraReturn);
    connect(Button_DesfazerLeitura, &QPushButton::clicked, this,
            &CountPage::Button_DesfazerLeituraClick);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        // Between readings: no box that would hold the next one.
        try {
            refreshCounts();
            AtualizaContagem();
        } catch (const Error& e) {
            logError(e.message());
            showReading(e.message(), true);
        }
    });
}

void CountPage::prepare() {
    host().setOrigemPesquisa(SearchMode::Contagem);
    openIfClosed(m_data.ADOTable_EST265);
    Edit_INV_Contagem->clear();
    m_readings.clear();
    Button_DesfazerLeitura->setEnabled(false);
    Label_Leitura->clear();
    ListBox_NaoCadastrados->clear();
    AtualizaContagem();
    showOpenInventories();
    // Counting is mostly done with the scanner: its box takes the first reading.
    Edit_Leitura->setFocus(Qt::OtherFocusReason);
}

void CountPage::showOpenInventories() {
    QString text;
    try {
        const QList<OpenInventory> open = openInventories(m_data.db());
        if (open.isEmpty()) {
            text = QStringLiteral("Nenhum inventário aberto: as contagens ficam guardadas para o "
                                  "próximo.");
        } else if (open.size() == 1) {
            text = QStringLiteral("Contagem do inventário %1, de %2")
                       .arg(open.constFirst().code, open.constFirst().date);
        } else {
            QStringList names;
            for (const OpenInventory& inventory : open)
                names << QStringLiteral("%1, de %2").arg(inventory.code, inventory.date);
            text = QStringLiteral("Inventários abertos: %1").arg(names.join(QStringLiteral("; ")));
        }
    } catch (const Error& e) {
        logError(e.message());
    }
    Label_InventarioContagem->setText(text);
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
            // Collectors name their files in capitals.
            OpenDialog1->setNameFilters({QStringLiteral("Arquivos de coletor (*.txt *.TXT)"),
                                         QStringLiteral("Todos os arquivos (*)")});
        }
        if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
            return;
        const QString path = OpenDialog1->selectedFiles().constFirst();
        if (!QFileInfo::exists(path))
            return;
        const QString name = QFileInfo(path).fileName();
        // The file is read line by line, never held whole.
        ListBox_imp->clear();
        postTypedCount();
        ImportResult result;
        try {
            ImportProgress progress(this, name);
            result = importCollectorFile(m_data.db(), path, progress.callback(),
                                         CheckBox_SomarRepetidas->isChecked()
                                             ? RepeatedCounts::Sum
                                             : RepeatedCounts::KeepFirst);
        } catch (const std::bad_alloc&) {
            try {
                refreshCounts();
            } catch (...) {
            }
            throw Error(QStringLiteral("Falta memória para importar %1: as linhas lidas até aqui "
                                       "ficaram gravadas.")
                            .arg(name));
        } catch (...) {
            // The lines before the failure are stored: show them.
            try {
                refreshCounts();
            } catch (...) {
            }
            throw;
        }
        refreshCounts();
        // It exists, so it could not be opened: say so rather than nothing.
        if (!result.ran)
            throw Error(QStringLiteral("Não foi possível abrir o arquivo %1 para leitura.")
                            .arg(QDir::toNativeSeparators(path)));
        showMessage(this, importSummary(name, result));
    });
}

void CountPage::postTypedCount() {
    Table& pool = m_data.ADOTable_EST265;
    if (pool.isOpen() && pool.isEditing())
        pool.post();
}

void CountPage::refreshCounts() {
    m_refresh->stop();
    Table& pool = m_data.ADOTable_EST265;
    if (pool.isOpen() && !pool.isEditing())
        pool.refresh();
}

void CountPage::refreshCountsSoon() {
    m_refresh->start();
}

void CountPage::showReading(const QString& text, bool refused) {
    Label_Leitura->setStyleSheet(refused ? QStringLiteral("color: #c00000; font-weight: bold;")
                                         : QString());
    Label_Leitura->setText(text);
}

void CountPage::Edit_LeituraReturn() {
    const QString code = Edit_Leitura->text();
    if (code.isEmpty())
        return;
    Edit_Leitura->clear();
    read(code);
}

QString CountPage::readingTypedInCodeBox() const {
    Table& pool = m_data.ADOTable_EST265;
    const QString typed = DBEdit7->text();
    if (pool.state() == DataSet::State::Insert)
        return DBEdit8->text().isEmpty() ? typed : QString();
    if (pool.state() == DataSet::State::Edit) {
        // Typed onto the end of the count's code, as a scan lands there.
        const QString code = pool.fieldByName(QStringLiteral("CODPRO")).text();
        if (typed.size() > code.size() && typed.startsWith(code))
            return typed.mid(code.size());
    }
    return {};
}

bool CountPage::DBEdit7Return() {
    const QString code = readingTypedInCodeBox();
    if (code.isEmpty())
        return false;
    // The count in the boxes goes back to what it was; the scan is a reading.
    runGuarded(this, [this] { m_data.ADOTable_EST265.cancel(); });
    Edit_Leitura->setFocus(Qt::OtherFocusReason);
    read(code);
    return true;
}

void CountPage::read(const QString& code) {
    const Regional& regional = m_data.db().regional();
    double quantity = 0;
    if (!tryParseNumber(Edit_QtdLeitura->text(), regional, &quantity) || quantity == 0) {
        QApplication::beep();
        showReading(QStringLiteral("Quantidade por leitura inválida: \"%1\"; a leitura de %2 não "
                                   "foi gravada.")
                        .arg(Edit_QtdLeitura->text(), code),
                    true);
        return;
    }
    try {
        postTypedCount();
        const ScanReading reading = addReading(m_data.db(), code, quantity);
        if (!reading.registered) {
            QApplication::beep();
            showReading(QStringLiteral("Código %1 não cadastrado").arg(code), true);
            if (ListBox_NaoCadastrados->findItems(code, Qt::MatchExactly).isEmpty())
                ListBox_NaoCadastrados->addItem(code);
            return;
        }
        m_readings.append(reading);
        Button_DesfazerLeitura->setEnabled(true);
        showReading(QStringLiteral("%1 — %2").arg(reading.description,
                                                  formatNumber(reading.count, regional)),
                    false);
        refreshCountsSoon();
    } catch (const Error& e) {
        // No modal box: the next scan must not be blocked.
        QApplication::beep();
        logError(e.message());
        showReading(QStringLiteral("Leitura de %1 não gravada: %2").arg(code, e.message()), true);
    }
}

void CountPage::Button_DesfazerLeituraClick() {
    if (m_readings.isEmpty())
        return;
    const ScanReading reading = m_readings.takeLast();
    Button_DesfazerLeitura->setEnabled(!m_readings.isEmpty());
    try {
        const double left = undoReading(m_data.db(), reading);
        showReading(QStringLiteral("Leitura desfeita: %1 — %2")
                        .arg(reading.description, formatNumber(left, m_data.db().regional())),
                    false);
        refreshCountsSoon();
    } catch (const Error& e) {
        QApplication::beep();
        logError(e.message());
        showReading(e.message(), true);
    }
}

bool CountPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBEdit7 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && DBEdit7Return())
            return true;
    }
    if (watched == Edit_Leitura && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        Button_DesfazerLeituraClick();
        return true;
    }
    return Page::eventFilter(watched, event);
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
