#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/db_grid.h"
#include "data/ui/row_model.h"
#include "message_boxes.h"
#include "widgets/ui/page_host.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;

namespace {

using NavigationTest = FolderTest;

QWidget* visiblePage(TFORVELA& window) {
    QWidget* shown = nullptr;
    for (QWidget* page : window.pages()) {
        if (page->isVisibleTo(pageControl(window))) {
            EXPECT_EQ(shown, nullptr) << "two pages shown";
            shown = page;
        }
    }
    return shown;
}

} // namespace

TEST(ButtonKeysTest, ImageAndPanelButtonsAreReachedByTabAndPressedWithEnterOrSpace) {
    QWidget form;
    auto* box = new QLineEdit(&form);
    auto* image = new ImageButton(&form);
    auto* panel = new PanelButton(QStringLiteral("Recalcular Saldo"), &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(box);
    layout->addWidget(image);
    layout->addWidget(panel);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSignalSpy imageClicks(image, &ImageButton::clicked);
    QSignalSpy panelClicks(panel, &PanelButton::clicked);

    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), image);
    QTest::keyClick(image, Qt::Key_Return);
    QTest::keyClick(image, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(image, Qt::Key_Space);
    QTest::keyClick(image, Qt::Key_A); // other keys press nothing
    QTest::keyClick(image, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(imageClicks.size(), 3);

    QTest::keyClick(image, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel);
    QTest::keyClick(panel, Qt::Key_Space);
    EXPECT_EQ(panelClicks.size(), 1);
    panel->setEnabled(false);
    QTest::keyClick(panel, Qt::Key_Space);
    EXPECT_EQ(panelClicks.size(), 1);

    // A click presses without taking the focus from the box being typed in.
    box->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(image->imageLabel(), Qt::LeftButton);
    EXPECT_EQ(imageClicks.size(), 4);
    EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST(SearchModeTest, EveryModeWordHasItsExactText) {
    const std::pair<SearchMode, const char*> words[] = {
        {SearchMode::Produto, "Produto"},
        {SearchMode::Movimento, "Movimento"},
        {SearchMode::Contagem, "Contagem"},
        {SearchMode::ConsultaProduto, "Consulta_Produto"},
        {SearchMode::Relatorio, "Relatorio"},
        {SearchMode::Recalculo, "Recalculo"},
        {SearchMode::Inventario, "Inventario"},
        {SearchMode::RelatorioInventario, "Relatorio_inventario"},
    };
    for (const auto& [mode, text] : words) {
        EXPECT_EQ(searchModeText(mode), QString::fromLatin1(text));
        EXPECT_EQ(searchModeFromText(QString::fromLatin1(text)), mode) << text;
    }
    EXPECT_TRUE(searchModeText(SearchMode::None).isEmpty());
    // Compared whole and with case.
    EXPECT_EQ(searchModeFromText(QStringLiteral("produto")), SearchMode::None);
    EXPECT_EQ(searchModeFromText(QStringLiteral("Relatorio_Inventario")), SearchMode::None);
    EXPECT_EQ(searchModeFromText(QString()), SearchMode::None);
}

TEST_F(NavigationTest, MenuIsUsableFromTheKeyboard) {
    TFORVELA window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* first = at<ImageButton>(window, PageId::Menu, "I_Emp");
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    auto* groups = at<ImageButton>(window, PageId::Menu, "I_Grupos");
    ASSERT_EQ(QApplication::focusWidget(), groups);
    QTest::keyClick(groups, Qt::Key_Return);
    EXPECT_EQ(visiblePage(window), sheet(window, 3));

    // The return button, reached by Tab on the page, takes the menu back.
    auto* back = at<ImageButton>(window, PageId::Groups, "Image2");
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Space);
    EXPECT_EQ(visiblePage(window), sheet(window, 1));
}

TEST_F(NavigationTest, GridsShareOneRowModelThatExportsCanRead) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    Table& products = d.ADOTable_PRO075;
    products.append();
    products.fieldByName(QStringLiteral("CODPRO")).setText(QStringLiteral("A1"));
    products.fieldByName(QStringLiteral("DESPRO")).setText(QStringLiteral("Arruela"));
    products.post();

    QTest::mouseClick(at<ImageButton>(window, PageId::Menu, "Image20")->imageLabel(),
                      Qt::LeftButton);
    RowModel* rows = at<DBGrid>(window, PageId::ProductSearch, "DBGrid11")->rowModel();
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->title(0), QStringLiteral("Codigo do Produto"));
    EXPECT_EQ(rows->width(1), 200);
    EXPECT_EQ(rows->text(0, 0), QStringLiteral("A1"));
    EXPECT_EQ(rows->text(0, 1), QStringLiteral("Arruela"));
    // The other grids of the shared result read the same rows; their own
    // titles were set for another statement and do not apply.
    RowModel* recalc = at<DBGrid>(window, PageId::Recalculation, "DBGrid7")->rowModel();
    EXPECT_EQ(recalc->text(0, 1), QStringLiteral("Arruela"));
    EXPECT_EQ(recalc->title(0), QStringLiteral("CODPRO"));

    // A table's grid titles its columns by field name and hides the others.
    window.Image5Click();
    auto* groups = at<DBGrid>(window, PageId::Groups, "DBGrid8");
    for (int column = 0; column < groups->rowModel()->columnCount(); ++column) {
        const bool named = groups->rowModel()->fieldNames()[column] == QStringLiteral("GRUEST");
        EXPECT_EQ(groups->isColumnHidden(column), !named) << column;
        if (named) {
            EXPECT_EQ(groups->columnTitle(column), QStringLiteral("Grupos de Estoques"));
            EXPECT_EQ(groups->columnWidth(column), 400);
        }
    }
}

TEST_F(NavigationTest, PagesChangeOnlyThroughTheWindow) {
    TFORVELA window;
    window.show();
    // Every page knows its place; the window shows one at a time.
    for (int number = 1; number <= kPageCount; ++number) {
        const auto id = PageId(number);
        EXPECT_EQ(window.page(id).id(), id);
        window.showPage(id);
        EXPECT_EQ(visiblePage(window), sheet(window, number));
    }
    window.setOrigemPesquisa(SearchMode::Recalculo);
    window.returnToMenu();
    EXPECT_EQ(visiblePage(window), sheet(window, 1));
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::None);
}

namespace {

void doubleClickRow(DBGrid* grid, const QString& code) {
    RowModel* rows = grid->rowModel();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->text(row, 0) == code) {
            const QRect cell = grid->visualRect(rows->index(row, 0));
            ASSERT_TRUE(cell.isValid()) << code.toStdString();
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    }
    FAIL() << "not listed: " << code.toStdString();
}

void addRow(DataSet& dataSet, const QString& field, const QString& code) {
    dataSet.append();
    dataSet.fieldByName(field).setText(code);
    dataSet.post();
}

} // namespace

TEST_F(NavigationTest, APickedCodeIsFoundExactlyNeverByItsBeginning) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    for (const char* code : {"123", "ABC", "12", "abc"})
        addRow(d.ADOTable_PRO075, QStringLiteral("CODPRO"), QLatin1String(code));
    for (const char* code : {"INV10", "INV1"})
        addRow(d.ADOTable_EST260, QStringLiteral("CODINV"), QLatin1String(code));

    QTest::mouseClick(at<ImageButton>(window, PageId::Menu, "I_Produtos")->imageLabel(),
                      Qt::LeftButton);
    auto* picker = at<DBGrid>(window, PageId::ProductSearch, "DBGrid11");
    auto* code = at<QLineEdit>(window, PageId::Product, "DBEdit1");
    for (const char* picked : {"12", "abc", "123", "ABC"}) {
        SCOPED_TRACE(picked);
        QTest::mouseClick(at<ImageButton>(window, PageId::Product, "Image9")->imageLabel(),
                          Qt::LeftButton);
        ASSERT_EQ(visiblePage(window), sheet(window, 6));
        doubleClickRow(picker, QLatin1String(picked));
        ASSERT_EQ(visiblePage(window), sheet(window, 4));
        EXPECT_EQ(code->text(), QLatin1String(picked));
    }

    window.Image5Click();
    QTest::mouseClick(at<ImageButton>(window, PageId::Menu, "I_Inv")->imageLabel(), Qt::LeftButton);
    QTest::mouseClick(at<ImageButton>(window, PageId::Inventory, "Image14")->imageLabel(),
                      Qt::LeftButton);
    ASSERT_EQ(window.OrigemPesquisa(), SearchMode::Inventario);
    doubleClickRow(at<DBGrid>(window, PageId::InventorySearch, "DBGrid4"), QStringLiteral("INV1"));
    EXPECT_EQ(visiblePage(window), sheet(window, 8));
    EXPECT_EQ(at<QLineEdit>(window, PageId::Inventory, "DBEdit_codInv")->text(),
              QStringLiteral("INV1"));
}

TEST_F(NavigationTest, EveryPickerOpenerSetsItsModeWordAndItsPickComesBack) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    addRow(d.ADOTable_PRO075, QStringLiteral("CODPRO"), QStringLiteral("P7"));

    struct Opener {
        PageId page;        // where the opener stands
        const char* menu;   // the menu button that opens that page
        const char* button; // the opener
        SearchMode mode;
        const char* receiver; // the box that receives the picked code
    };
    const Opener openers[] = {
        {PageId::Movement, "I_Mov", "Image26", SearchMode::Movimento, "DBEdit_CodPRO_MOV"},
        {PageId::Count, "I_Cont", "Image18", SearchMode::Contagem, "DBEdit7"},
        {PageId::Recalculation, "Image24", "Image25", SearchMode::Recalculo, "Edit_codpro"},
        {PageId::Reports, "Image33", "Image31", SearchMode::Relatorio, "Edit_codpro_rel"},
        {PageId::Product, "I_Produtos", "Image9", SearchMode::Produto, "DBEdit1"},
    };
    auto* picker = at<DBGrid>(window, PageId::ProductSearch, "DBGrid11");
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.button);
        window.Image5Click();
        QTest::mouseClick(at<ImageButton>(window, PageId::Menu, o.menu)->imageLabel(),
                          Qt::LeftButton);
        if (o.page == PageId::Movement)
            d.ADOTable_EST250.insert(); // a movement being entered takes the code
        QTest::mouseClick(at<ImageButton>(window, o.page, o.button)->imageLabel(), Qt::LeftButton);
        ASSERT_EQ(visiblePage(window), sheet(window, 6));
        EXPECT_EQ(window.OrigemPesquisa(), o.mode);
        doubleClickRow(picker, QStringLiteral("P7"));
        EXPECT_EQ(visiblePage(window), &window.page(o.page));
        EXPECT_EQ(window.OrigemPesquisa(), o.mode); // kept until the menu
        EXPECT_EQ(at<QLineEdit>(window, o.page, o.receiver)->text(), QStringLiteral("P7"));
    }

    // The picker's return button leads back the same way, keeping the mode word.
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.button);
        window.Image5Click();
        QTest::mouseClick(at<ImageButton>(window, PageId::Menu, o.menu)->imageLabel(),
                          Qt::LeftButton);
        QTest::mouseClick(at<ImageButton>(window, o.page, o.button)->imageLabel(), Qt::LeftButton);
        ASSERT_EQ(visiblePage(window), sheet(window, 6));
        QTest::mouseClick(at<ImageButton>(window, PageId::ProductSearch, "Image8")->imageLabel(),
                          Qt::LeftButton);
        EXPECT_EQ(visiblePage(window), &window.page(o.page));
        EXPECT_EQ(window.OrigemPesquisa(), o.mode);
    }
    window.Image5Click();
    EXPECT_EQ(window.OrigemPesquisa(), SearchMode::None);
}

TEST_F(NavigationTest, MovementQueryDoubleClickOpensTheMovementPageOnThatMovement) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    addRow(d.ADOTable_PRO075, QStringLiteral("CODPRO"), QStringLiteral("M1"));
    for (const char* sequence : {"1", "2", "3"}) {
        Table& movements = d.ADOTable_EST250;
        movements.append();
        movements.fieldByName(QStringLiteral("CODPRO")).setText(QStringLiteral("M1"));
        movements.fieldByName(QStringLiteral("SEQMOV")).setText(QLatin1String(sequence));
        movements.post();
    }
    window.Image5Click(); // the movement table is closed, as on the way back from any page

    QTest::mouseClick(at<ImageButton>(window, PageId::Menu, "I_Cons")->imageLabel(),
                      Qt::LeftButton);
    auto* grid = at<DBGrid>(window, PageId::MovementQuery, "DBGrid2");
    RowModel* rows = grid->rowModel();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->title(2), QStringLiteral("SEQMOV"));
    const QRect cell = grid->visualRect(rows->index(1, 0));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    EXPECT_EQ(visiblePage(window), sheet(window, 5));
    ASSERT_TRUE(d.ADOTable_EST250.isOpen());
    EXPECT_EQ(d.ADOTable_EST250.fieldByName(QStringLiteral("SEQMOV")).text(), QStringLiteral("2"));
    EXPECT_EQ(at<QLineEdit>(window, PageId::Movement, "DBEdit_SEQMOV")->text(),
              QStringLiteral("2"));
}

TEST_F(NavigationTest, ReturnKeepsAnEditOfTheCompanyRecord) {
    TFORVELA window;
    window.show();
    AppData& d = window.data();
    QTest::mouseClick(at<ImageButton>(window, PageId::Menu, "I_Emp")->imageLabel(), Qt::LeftButton);
    auto* name = at<QLineEdit>(window, PageId::Company, "DBEdit_EMP001_NOMEMP");
    name->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(name, QStringLiteral("Loja"));
    ASSERT_TRUE(d.ADOTable_Emp001.isEditing());
    {
        // Typed work asks first; "Não" returns as the button always did.
        MessageBoxAnswerer no({QMessageBox::No});
        QTest::mouseClick(at<ImageButton>(window, PageId::Company, "Image5")->imageLabel(),
                          Qt::LeftButton);
        EXPECT_EQ(no.texts, QStringList{QStringLiteral("Salvar as alterações?")});
    }
    EXPECT_EQ(visiblePage(window), sheet(window, 1));
    EXPECT_TRUE(d.ADOTable_Emp001.isEditing());
    QTest::mouseClick(at<ImageButton>(window, PageId::Menu, "I_Emp")->imageLabel(), Qt::LeftButton);
    EXPECT_EQ(name->text(), QStringLiteral("Loja"));
}
