#include "app/ui/main_window.h"
#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/value_text.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_memo.h"
#include "data/ui/db_navigator.h"
#include "data/ui/row_model.h"
#include "inventory/ui/step_progress.h"
#include "message_boxes.h"
#include "window_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class InventoryPagesTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        addProduct(u"A"_s, u"G1"_s, u"10"_s);
        addProduct(u"B"_s, u"G1"_s, u"5"_s);
        addProduct(u"C"_s, u"G2"_s, u"3"_s);
        // A's latest movement: number 9 at an average of 2,5.
        Table& movements = data().ADOTable_EST250;
        movements.append();
        movements.fieldByName(u"CODPRO"_s).setText(u"A"_s);
        movements.fieldByName(u"SEQMOV"_s).setText(u"9"_s);
        movements.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
        movements.fieldByName(u"PREMED"_s).setText(u"2,5"_s);
        movements.fieldByName(u"ESTATU"_s).setText(u"10"_s);
        movements.post();
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }

    void addProduct(const QString& code, const QString& group, const QString& balance) {
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"GRUEST"_s).setText(group);
        products.fieldByName(u"ESTATU"_s).setText(balance);
        products.post();
    }

    template <class T> T* control(PageId id, const char* name) { return at<T>(*window, id, name); }
    void clickImage(PageId id, const char* name) {
        QTest::mouseClick(control<ImageButton>(id, name)->imageLabel(), Qt::LeftButton);
    }
    void clickPanel(PageId id, const char* name) {
        QTest::mouseClick(control<PanelButton>(id, name), Qt::LeftButton);
    }
    void navigator(PageId id, const char* bar, const char* button) {
        auto* b = control<DBNavigator>(id, bar)->findChild<QToolButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void typeInto(QWidget* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    bool shown(PageId id) { return window->page(id).isVisibleTo(pageControl(*window)); }

    /// The rows of a grid as the user reads them: cells joined by "|", rows by " / ".
    std::string grid(PageId id, const char* name, int columns) {
        DBGrid* g = control<DBGrid>(id, name);
        QAbstractItemModel* model = g->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << model->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows.join(u" / "_s).toStdString();
    }

    /// Runs `open` and answers the file dialog it shows with `path`; the
    /// texts of the program's own boxes meanwhile go to `boxes`.
    void chooseFile(const std::function<void()>& open, const QString& path) {
        boxes.clear();
        QSet<QMessageBox*> answered;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                EXPECT_EQ(dialog->objectName(), u"OpenDialog1"_s);
                // The dialog leaves its file name box alone while that box
                // has the focus, as it has once the dialog is up.
                if (QWidget* focused = dialog->focusWidget())
                    focused->clearFocus();
                dialog->selectFile(path);
                // Queued: a box the dialog itself may raise must not run
                // inside this tick, where the timer cannot fire again.
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // The dialog's own "file not found", when its listing lags
                // behind under load: answer it and let the next tick retry.
                // Any other box is the program's, for the test to read.
                if (!qobject_cast<QFileDialog*>(box->parentWidget()) && !answered.contains(box)) {
                    boxes << box->text();
                    answered.insert(box);
                }
                QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
        });
        timer.start();
        open();
        timer.stop();
    }

    QStringList boxes;
    QString dir() const { return folder(); }
};

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

TEST_F(InventoryPagesTest, OneInventoryFromHeaderToClose) {
    const QString today = formatDate(QDate::currentDate(), data().regional());
    const PageId inv = PageId::Inventory;

    // The header, created with the navigator bar in "Aberto".
    clickImage(PageId::Menu, "I_Inv");
    ASSERT_TRUE(shown(inv));
    navigator(inv, "DBNavigator3", "nbInsert");
    typeInto(control<DBEdit>(inv, "DBEdit_codInv"), u"INV1"_s);
    QTest::mouseClick(control<DBEdit>(inv, "DBEdit_DATENV"), Qt::LeftButton);
    EXPECT_EQ(control<DBEdit>(inv, "DBEdit_DATENV")->text(), today);
    auto* situation = control<DBComboBox>(inv, "DBComboBox2");
    situation->setFocus();
    situation->setTextAsTyped(u"Aberto"_s);
    navigator(inv, "DBNavigator3", "nbPost");
    ASSERT_EQ(text(stored(u"select CODINV, SITINV from EST260"_s)), "INV1|Aberto");

    // "Calcular Diferenças" and "Lançar Acertos" do nothing yet: no items.
    clickPanel(inv, "Panel12");
    EXPECT_EQ(situation->text(), u"Aberto"_s);

    // The products of group G1, selected and confirmed.
    clickPanel(inv, "Panel10");
    ASSERT_TRUE(shown(PageId::ProductSelection));
    EXPECT_EQ(window->OrigemPesquisa(), SearchMode::Inventario);
    DBGrid* list = control<DBGrid>(PageId::ProductSelection, "DBGrid5");
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->headerData(8, Qt::Horizontal).toString(), u"Saldo Atual"_s);
    control<QComboBox>(PageId::ProductSelection, "ComboBox3")
        ->setCurrentText(u"Grupo de Estoque"_s);
    typeInto(control<QLineEdit>(PageId::ProductSelection, "Edit3"), u"G1"_s);
    clickImage(PageId::ProductSelection, "Image17");
    EXPECT_EQ(grid(PageId::ProductSelection, "DBGrid5", 3), "A||G1 / B||G1");
    clickPanel(PageId::ProductSelection, "Panel20");
    ASSERT_TRUE(shown(inv));
    EXPECT_EQ(grid(inv, "DBGrid3", 7), "INV1|A|10|0|0|0| / INV1|B|5|0|0|0|");
    EXPECT_EQ(control<DBMemo>(inv, "DBMemo1")->text(), u"Filtro pelo Grupo de Estoque: G1"_s);

    // The counts, from a collector file: A counted 7, B as it stands, C
    // (not an item) stays in the pool.
    const QString path = dir() + u"/coletor.txt"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A;7\r\nB;5\r\nC;1\r\nA;99\r\n");
    file.close();
    clickImage(inv, "Image12");
    clickImage(PageId::Menu, "I_Cont");
    ASSERT_TRUE(shown(PageId::Count));
    chooseFile([&] { clickImage(PageId::Count, "Image34"); }, path);
    EXPECT_EQ(grid(PageId::Count, "DBGrid6", 2), "A|7 / B|5 / C|1");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(),
              "Importação de coletor.txt concluída.\n\nLinhas lidas: 4\nContagens incluídas: 3\n"
              "Códigos repetidos deixados de fora (vale a primeira contagem): 1\n"
              "Linhas vazias ou sem código: 0\nCódigos não cadastrados (incluídos na contagem): 0");

    // Differences, then the adjustments.
    clickImage(PageId::Count, "Image19");
    clickImage(PageId::Menu, "I_Inv");
    ASSERT_EQ(control<DBEdit>(inv, "DBEdit_codInv")->text(), u"INV1"_s);
    {
        MessageBoxReader summary;
        clickPanel(inv, "Panel11");
        EXPECT_EQ(summary.texts, QStringList{u"Diferenças do inventário INV1 calculadas: 2 de 2 "
                                             u"produtos com contagem."_s});
    }
    EXPECT_EQ(situation->text(), u"Acertos"_s);
    EXPECT_EQ(grid(inv, "DBGrid3", 7), "INV1|A|10|7|-3|0| / INV1|B|5|5|0|0|");
    // The description beside the code.
    DBGrid* items = control<DBGrid>(inv, "DBGrid3");
    EXPECT_EQ(items->model()->headerData(7, Qt::Horizontal).toString(), u"Produto"_s);
    EXPECT_EQ(items->horizontalHeader()->visualIndex(7), 2);
    EXPECT_EQ(text(stored(u"select CODPRO, QTDCON from EST265"_s)), "C|1");

    {
        // Closing asks first, "Não" being the default; "Não" changes nothing.
        MessageBoxAnswerer no({QMessageBox::No});
        clickPanel(inv, "Panel12");
        EXPECT_EQ(no.texts, QStringList{u"Lançar 1 acertos e fechar o inventário INV1? Não é "
                                        u"possível desfazer."_s});
        EXPECT_EQ(no.defaults, QList{QMessageBox::No});
        EXPECT_EQ(situation->text(), u"Acertos"_s);
        EXPECT_EQ(text(stored(u"select count(*) from EST250"_s)), "1");
    }
    {
        MessageBoxAnswerer yes({QMessageBox::Yes});
        clickPanel(inv, "Panel12");
        EXPECT_EQ(yes.texts.size(), 1);
    }
    EXPECT_EQ(situation->text(), u"Fechado"_s);
    EXPECT_EQ(grid(inv, "DBGrid3", 7), "INV1|A|10|7|-3|10|" + text(today) + " / INV1|B|5|5|0|0|");
    EXPECT_EQ(text(stored(u"select CODPRO, ESTATU from PRO075 order by 1"_s)), "A|7 / B|5 / C|3");
    EXPECT_EQ(text(stored(u"select SEQMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV, PREMED, ESTATU, DOCORI, "
                          "SEQDOC from EST250 where SEQMOV = 10"_s)),
              "10|Saída|Acerto|3|7,5|2,5|7|INV1|1");
    EXPECT_EQ(text(stored(u"select SITINV from EST260"_s)), "Fechado");

    // Closed: no step applies any more, each says why, and the selection
    // page stays shut.
    MessageBoxReader why;
    clickPanel(inv, "Panel10");
    EXPECT_TRUE(shown(inv));
    clickPanel(inv, "Panel11");
    clickPanel(inv, "Panel12");
    EXPECT_EQ(text(stored(u"select count(*) from EST250"_s)), "2");
    EXPECT_EQ(
        why.texts,
        QStringList({u"O inventário INV1 está fechado: não recebe mais produtos."_s,
                     u"O inventário INV1 está fechado: suas diferenças já foram calculadas."_s,
                     u"O inventário INV1 está fechado: seus acertos já foram lançados."_s}));
}

TEST_F(InventoryPagesTest, ARefusedStepStoresNothingNotEvenThePendingHeaderEdit) {
    const PageId inv = PageId::Inventory;
    MessageBoxReader boxes;
    clickImage(PageId::Menu, "I_Inv");
    // Passing through the date box of an empty header table starts no record,
    // and a refused step then has nothing to complain about.
    QTest::mouseClick(control<DBEdit>(inv, "DBEdit_DATENV"), Qt::LeftButton);
    EXPECT_TRUE(control<DBEdit>(inv, "DBEdit_DATENV")->text().isEmpty());
    EXPECT_FALSE(data().ADOTable_EST260.isEditing());
    clickPanel(inv, "Panel11");
    EXPECT_EQ(boxes.texts, QStringList());
    EXPECT_EQ(text(stored(u"select count(*) from EST260"_s)), "0");

    navigator(inv, "DBNavigator3", "nbInsert");
    typeInto(control<DBEdit>(inv, "DBEdit_codInv"), u"INV8"_s);
    auto* situation = control<DBComboBox>(inv, "DBComboBox2");
    situation->setFocus();
    situation->setTextAsTyped(u"Aberto"_s);
    navigator(inv, "DBNavigator3", "nbPost");
    ASSERT_EQ(text(stored(u"select CODINV, SITINV from EST260"_s)), "INV8|Aberto");

    // A situation typed and not posted: "Lançar" refuses and stores nothing.
    situation->setFocus();
    situation->setTextAsTyped(u"Cancelado"_s);
    clickPanel(inv, "Panel12");
    EXPECT_EQ(text(stored(u"select CODINV, SITINV from EST260"_s)), "INV8|Aberto");
    EXPECT_EQ(situation->text(), u"Cancelado"_s);
    navigator(inv, "DBNavigator3", "nbCancel");

    // A new header with no situation: "Calcular" refuses and stores nothing.
    navigator(inv, "DBNavigator3", "nbInsert");
    typeInto(control<DBEdit>(inv, "DBEdit_codInv"), u"INV9"_s);
    clickPanel(inv, "Panel11");
    EXPECT_EQ(text(stored(u"select CODINV, SITINV from EST260"_s)), "INV8|Aberto");
    EXPECT_TRUE(data().ADOTable_EST260.isEditing());
    EXPECT_EQ(boxes.texts, QStringList());
}

TEST_F(InventoryPagesTest, DoubleClickInTheProductListReturnsSelectingNothing) {
    const PageId inv = PageId::Inventory;
    clickImage(PageId::Menu, "I_Inv");
    navigator(inv, "DBNavigator3", "nbInsert");
    typeInto(control<DBEdit>(inv, "DBEdit_codInv"), u"INV2"_s);
    auto* situation = control<DBComboBox>(inv, "DBComboBox2");
    situation->setFocus();
    situation->setTextAsTyped(u"Aberto"_s);
    navigator(inv, "DBNavigator3", "nbPost");
    clickPanel(inv, "Panel10");
    ASSERT_TRUE(shown(PageId::ProductSelection));
    DBGrid* list = control<DBGrid>(PageId::ProductSelection, "DBGrid5");
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(shown(inv));
    EXPECT_EQ(control<DBEdit>(inv, "DBEdit_codInv")->text(), u"INV2"_s);
    EXPECT_EQ(text(stored(u"select count(*) from EST262"_s)), "0");
}

// A failed import says why in one box, and no summary follows.
TEST_F(InventoryPagesTest, ImportErrorsNameTheLineOrTheFile) {
    clickImage(PageId::Menu, "I_Cont");
    const QString path = dir() + u"/COLETA02.TXT"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A;1\r\nB;x\r\nC;3\r\n");
    file.close();
    chooseFile([&] { clickImage(PageId::Count, "Image34"); }, path);
    EXPECT_EQ(boxes,
              QStringList({u"'x' is not a valid floating point value\nlinha 2 de COLETA02.TXT"_s}));
    EXPECT_EQ(grid(PageId::Count, "DBGrid6", 2), "A|1");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, '\x01'));
    file.close();
    chooseFile([&] { clickImage(PageId::Count, "Image34"); }, path);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"O arquivo COLETA02.TXT não é um arquivo de coletor"_s));
    EXPECT_EQ(grid(PageId::Count, "DBGrid6", 2), "A|1");
}

TEST(StepProgressTest, CancelStopsTheStepAfterTheItemInHand) {
    QWidget parent;
    StepProgress progress(&parent, u"Lançando os acertos..."_s);
    const InventoryProgress report = progress.callback();
    EXPECT_TRUE(report(0, 3));
    EXPECT_TRUE(report(1, 3));
    auto* dialog = parent.findChild<QProgressDialog*>(u"ProgressDialog_Inventario"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), applicationCaption());
    dialog->cancel();
    EXPECT_FALSE(report(2, 3));
}

TEST_F(InventoryPagesTest, CancelledFileDialogImportsNothing) {
    clickImage(PageId::Menu, "I_Cont");
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            static_cast<QDialog*>(dialog)->reject();
    });
    timer.start();
    clickImage(PageId::Count, "Image34");
    timer.stop();
    EXPECT_EQ(text(stored(u"select count(*) from EST265"_s)), "0");
}

namespace {

/// Takes the URLs the program hands to the desktop, so no viewer starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST_F(InventoryPagesTest, CountSheetIsWrittenAndOpened) {
    const PageId inv = PageId::Inventory;
    clickImage(PageId::Menu, "I_Inv");
    navigator(inv, "DBNavigator3", "nbInsert");
    typeInto(control<DBEdit>(inv, "DBEdit_codInv"), u"INV3"_s);
    auto* situation = control<DBComboBox>(inv, "DBComboBox2");
    situation->setFocus();
    situation->setTextAsTyped(u"Aberto"_s);
    navigator(inv, "DBNavigator3", "nbPost");
    clickPanel(inv, "Panel10");
    clickPanel(PageId::ProductSelection, "Panel20");
    ASSERT_TRUE(shown(inv));

    UrlCatcher catcher;
    clickImage(inv, "Image23");
    ASSERT_EQ(catcher.urls.size(), 1);
    const QString path = catcher.urls.first().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), u"REL_HTML.HTML"_s);
    QFile sheet(path);
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QByteArray bytes = sheet.readAll();
    EXPECT_TRUE(bytes.contains("FICHA DE CONTAGEM DE ESTOQUE\r\n"));
    EXPECT_TRUE(bytes.contains("Invent\xE1rio: INV3\r\n"));
    EXPECT_EQ(bytes.count("\n______________________________\r\n"), 3); // one per item
}

#include "test_inventory_pages.moc"
