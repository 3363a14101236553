// At the counter and the shelf: the count page as a scanner meets it, the
// window and its grids, the company password typed twice and a report that
// nothing opens.

#include "app/ui/data_folder.h"
#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/command.h"
#include "data/core/errors.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "message_boxes.h"
#include "widgets/ui/report_opener.h"
#include "widgets/ui/routing.h"
#include "window_helpers.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

const QString kEan = u"7891234500021"_s;

class CounterShelfTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        Table& products = data().ADOTable_PRO075;
        for (const auto& [code, description] :
             {std::pair{kEan, u"Parafuso sextavado"_s}, std::pair{u"P2"_s, u"Porca"_s}}) {
            products.append();
            products.fieldByName(u"CODPRO"_s).setText(code);
            products.fieldByName(u"DESPRO"_s).setText(description);
            products.fieldByName(u"PRECUS"_s).setText(u"1,2"_s);
            products.fieldByName(u"ESTATU"_s).setText(u"4"_s);
            products.post();
        }
    }
    void scanInto(QWidget* box, const QString& code) {
        QTest::keyClicks(box, code);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QString pool() { return stored(u"select CODPRO, QTDCON from EST265 order by NUMREG"_s); }
};

} // namespace

TEST_F(CounterShelfTest, CountingStartsAtTheScannerAndACodeBoxScanIsAReading) {
    Command(data().db(), u"insert into EST260 (CODINV, DATENT, SITINV) values ('INV7', "
                         u"'2026-12-05', 'Aberto')"_s)
        .run();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    clickImage(*window, PageId::Menu, "I_Cont");
    auto* reading = at<QLineEdit>(*window, PageId::Count, "Edit_Leitura");
    auto* code = at<DBEdit>(*window, PageId::Count, "DBEdit7");
    EXPECT_EQ(window->focusWidget(), reading);
    EXPECT_EQ(at<QLabel>(*window, PageId::Count, "Label_InventarioContagem")->text(),
              u"Contagem do inventário INV7, de 05/12/2026"_s);

    // A scan into the code box of an empty pool: a reading, not a count
    // waiting for its quantity; the next scan goes to the scanner's box.
    code->setFocus();
    scanInto(code, kEan);
    EXPECT_EQ(pool(), kEan + u"|1"_s);
    EXPECT_FALSE(data().ADOTable_EST265.isEditing());
    EXPECT_EQ(window->focusWidget(), reading);
    QTest::qWait(300); // the grid and the boxes show the count once readings pause

    // Scanned onto the end of a stored count's code: the count keeps its
    // code and the scan counts.
    code->setFocus();
    code->end(false);
    scanInto(code, u"P2"_s);
    EXPECT_EQ(pool(), kEan + u"|1 / P2|1"_s);
    EXPECT_EQ(code->text(), kEan);

    // A count typed by hand with its quantity: Enter is no reading.
    clickNavigator(*window, PageId::Count, "DBNavigator5", "nbInsert");
    QTest::keyClicks(code, u"P2"_s);
    at<DBEdit>(*window, PageId::Count, "DBEdit8")->setFocus();
    QTest::keyClicks(at<DBEdit>(*window, PageId::Count, "DBEdit8"), u"3"_s);
    code->setFocus();
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(data().ADOTable_EST265.state(), DataSet::State::Insert);
    EXPECT_EQ(pool(), kEan + u"|1 / P2|1"_s);
}

TEST_F(CounterShelfTest, TheWindowGrowsAndRemembersItsSizeAndGridsShowWholeCodes) {
    const QString settings = folder() + u"/config/janela.ini"_s;
    window->rememberSizeIn(settings);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    EXPECT_EQ(window->size(), QSize(766, 546));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    window->resize(1100, 700);
    openPage(*window, PageId::ProductSearch);
    DBGrid* grid = at<DBGrid>(*window, PageId::ProductSearch, "DBGrid11");
    QTest::qWait(50);
    EXPECT_GT(grid->width(), 1000);
    // The whole code fits its column; the balance stands beside the
    // description, the prices show two decimals.
    const int codeColumn = grid->horizontalHeader()->sectionSize(0);
    EXPECT_GE(codeColumn, grid->fontMetrics().horizontalAdvance(kEan));
    EXPECT_EQ(grid->horizontalHeader()->visualIndex(8), 2);
    EXPECT_EQ(grid->model()->index(1, 4).data().toString(), u"1,20"_s);
    EXPECT_EQ(grid->model()->index(1, 4).data(Qt::EditRole).toString(), u"1,2"_s);
    EXPECT_EQ(grid->rowModel()->text(1, 4), u"1,2"_s) << "exports read the stored text";

    window->close();
    QSettings kept(settings, QSettings::IniFormat);
    EXPECT_EQ(kept.value(u"Janela/Tamanho"_s).toSize(), QSize(1100, 700));

    // The next start opens at the kept size, never under the least.
    TFORVELA next(std::make_unique<AppData>(u"ORVELA.mdb"_s));
    next.rememberSizeIn(settings);
    const QSize screen = next.screen()->availableGeometry().size();
    EXPECT_EQ(next.size(), QSize(1100, 700).boundedTo(screen).expandedTo(QSize(766, 546)));
}

TEST_F(CounterShelfTest, ThePasswordIsAskedTwiceWhenSetOrChanged) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    clickImage(*window, PageId::Menu, "I_Emp");
    Table& company = data().ADOTable_Emp001;
    if (!company.isOpen())
        company.open();
    company.append();
    company.fieldByName(u"NOMEMP"_s).setText(u"Loja"_s);
    company.fieldByName(u"SENUSU"_s).setText(u"velha"_s);
    company.post();
    auto* password = at<DBEdit>(*window, PageId::Company, "DBEdit12");
    auto* again = at<QLineEdit>(*window, PageId::Company, "Edit_ConfirmaSenha");
    const struct {
        const char* typed;
        const char* confirmed;
        bool posted;
    } cases[] = {{"nova", "nvoa", false}, {"nova", "", false}, {"nova", "nova", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.confirmed);
        password->setFocus();
        QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(password, QString::fromUtf8(c.typed));
        again->setText(QString::fromUtf8(c.confirmed));
        MessageBoxReader boxes;
        clickNavigator(*window, PageId::Company, "DBNavigator1", "nbPost");
        EXPECT_EQ(boxes.texts.size(), c.posted ? 0 : 1);
        EXPECT_EQ(company.isEditing(), !c.posted);
        EXPECT_EQ(stored(u"select SENUSU from EMP001"_s), c.posted ? u"nova"_s : u"velha"_s);
    }
    // Another box changes without the password typed again.
    auto* name = at<DBEdit>(*window, PageId::Company, "DBEdit_EMP001_NOMEMP");
    name->setFocus();
    QTest::keyClicks(name, u" Nova"_s);
    clickNavigator(*window, PageId::Company, "DBNavigator1", "nbPost");
    EXPECT_EQ(stored(u"select NOMEMP from EMP001"_s), u"Loja Nova"_s);
}

TEST_F(CounterShelfTest, NoViewerIsSaid) {
    const QString path = folder() + u"/REL_HTML.HTML"_s;
    const QByteArray searched = qgetenv("PATH");
    qputenv("PATH", "/nonexistent"); // no program to hand the file to
    try {
        openReportFile(path);
        ADD_FAILURE() << "opening with nothing to open it must say so";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), noViewerMessage(path));
        EXPECT_TRUE(e.message().contains(path));
    }
    qputenv("PATH", searched);
}

TEST_F(CounterShelfTest, DifferencesSayWhatWasNeverCounted) {
    for (const char* sql :
         {"insert into EST260 (CODINV, DATENT, SITINV) values ('INV8', '2026-12-01', 'Aberto')",
          "insert into EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV) values ('INV8', "
          "'7891234500021', 4, 0, 0, 0)",
          "insert into EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV) values ('INV8', "
          "'P2', 4, 0, 0, 0)",
          "insert into EST265 (CODPRO, QTDCON) values ('7891234500021', 3)"})
        Command(data().db(), QString::fromUtf8(sql)).run();
    if (data().ADOTable_EST260.isOpen())
        data().ADOTable_EST260.refresh();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    openPage(*window, PageId::Inventory);
    window->page(PageId::Inventory).receivePickedInventory(u"INV8"_s);
    MessageBoxReader boxes;
    clickPanel(*window, PageId::Inventory, "Panel11");
    EXPECT_EQ(boxes.texts, QStringList{u"Diferenças do inventário INV8 calculadas: 1 de 2 produtos "
                                       u"com contagem.\n1 produto nunca foi contado: fica sem "
                                       u"acerto, com o saldo que tinha."_s});
}

// The file dialog's kind column in Portuguese too, where Qt's own catalogue
// leaves it in English.
TEST(FileDialogTexts, AFolderIsAPasta) {
    QTemporaryDir dir;
    QTranslator* translator = installQtTranslations(qApp, QLocale::c());
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(dir.path())), u"Pasta"_s);
    delete translator;
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(dir.path())), u"Folder"_s);
}
