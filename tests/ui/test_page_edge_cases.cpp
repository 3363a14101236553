// Page paths that are easy to leave untried: renumbering a stored movement,
// a double-click on nothing, a second confirmation of the same selection,
// deleting an inventory header, and the count view's inventory filter.

#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_memo.h"
#include "data/ui/db_navigator.h"
#include "message_boxes.h"
#include "window_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class PageEdgeCasesTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        insert(data().ADOTable_PRO075,
               {{"CODPRO", u"A"_s}, {"GRUEST", u"G1"_s}, {"ESTATU", u"10"_s}});
        insert(data().ADOTable_PRO075,
               {{"CODPRO", u"B"_s}, {"GRUEST", u"G1"_s}, {"ESTATU", u"5"_s}});
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }

    static void insert(Table& table,
                       std::initializer_list<std::pair<const char*, QString>> fields) {
        if (!table.isOpen())
            table.open();
        table.append();
        for (const auto& [name, text] : fields)
            table.fieldByName(QLatin1String(name)).setText(text);
        table.post();
    }

    template <class T> T* control(PageId id, const char* name) { return at<T>(*window, id, name); }
    void clickImage(PageId id, const char* name) { test::clickImage(*window, id, name); }
    void clickPanel(PageId id, const char* name) { test::clickPanel(*window, id, name); }
    void navigator(PageId id, const char* bar, const char* button) {
        test::clickNavigator(*window, id, bar, button);
    }
    void retype(QWidget* box, const QString& text) {
        box->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    bool shown(PageId id) { return window->page(id).isVisibleTo(pageControl(*window)); }

    /// An inventory header in "Aberto", created through the page.
    void newInventory(const QString& code) {
        const PageId inv = PageId::Inventory;
        navigator(inv, "DBNavigator3", "nbInsert");
        retype(control<DBEdit>(inv, "DBEdit_codInv"), code);
        auto* situation = control<DBComboBox>(inv, "DBComboBox2");
        situation->setFocus();
        situation->setTextAsTyped(u"Aberto"_s);
        navigator(inv, "DBNavigator3", "nbPost");
    }
    /// Selects the products of group G1 into the inventory shown and confirms.
    void selectGroupG1() {
        clickPanel(PageId::Inventory, "Panel10");
        ASSERT_TRUE(shown(PageId::ProductSelection));
        control<QComboBox>(PageId::ProductSelection, "ComboBox3")
            ->setCurrentText(u"Grupo de Estoque"_s);
        retype(control<QLineEdit>(PageId::ProductSelection, "Edit3"), u"G1"_s);
        clickImage(PageId::ProductSelection, "Image17");
        clickPanel(PageId::ProductSelection, "Panel20");
        ASSERT_TRUE(shown(PageId::Inventory));
    }
};

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

TEST_F(PageEdgeCasesTest, TypingZeroIntoAStoredMovementGivesItTheNextNumber) {
    insert(data().ADOTable_EST250, {{"CODPRO", u"A"_s},
                                    {"SEQMOV", u"1"_s},
                                    {"ENTSAI", u"Entrada"_s},
                                    {"TIPMOV", u"Movimento"_s},
                                    {"QTDMOV", u"10"_s},
                                    {"VLRMOV", u"50"_s},
                                    {"PREMED", u"5"_s},
                                    {"ESTATU", u"10"_s}});
    insert(data().ADOTable_EST200, {{"CODPRO", u"A"_s}, {"ULTSEQ", u"1"_s}});
    clickImage(PageId::Menu, "I_Mov");
    auto* sequence = control<DBEdit>(PageId::Movement, "DBEdit_SEQMOV");
    ASSERT_EQ(sequence->text(), u"1"_s);

    // Typing on a stored movement asks first; the recalculation offered
    // after its post is declined here.
    MessageBoxAnswerer answers({QMessageBox::Yes, QMessageBox::No});
    retype(sequence, u"0"_s);
    EXPECT_EQ(answers.texts, QStringList{u"Alterar o movimento 1 de A, já lançado?"_s});
    window->activateWindow(); // after a box no window is active here
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    control<DBEdit>(PageId::Movement, "DBEdit_VLRMOV")->setFocus(Qt::TabFocusReason);
    control<DBEdit>(PageId::Movement, "DBEdit15")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(sequence->text(), u"2"_s);
    // The lookup finds the record itself as stored: its quantity counts twice.
    EXPECT_EQ(control<DBEdit>(PageId::Movement, "DBEdit_SALATU")->text(), u"20"_s);
    navigator(PageId::Movement, "DBNavigator2", "nbPost");
    EXPECT_EQ(text(stored(u"select SEQMOV, ESTATU from EST250"_s)), "2|20");
    EXPECT_EQ(text(stored(u"select ULTSEQ from EST200"_s)), "2");
    EXPECT_EQ(text(stored(u"select ESTATU from PRO075 where CODPRO = 'A'"_s)), "20");
}

TEST_F(PageEdgeCasesTest, DoubleClickOnAnEmptyMovementResultStaysOnTheQuery) {
    MessageBoxReader boxes;
    clickImage(PageId::Menu, "I_Cons");
    auto* grid = control<DBGrid>(PageId::MovementQuery, "DBGrid2");
    ASSERT_EQ(grid->model()->rowCount(), 0);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(shown(PageId::MovementQuery));
    EXPECT_EQ(boxes.texts, QStringList());
}

TEST_F(PageEdgeCasesTest, ASecondConfirmationAddsNothingButASecondFilterLine) {
    clickImage(PageId::Menu, "I_Inv");
    newInventory(u"INV1"_s);
    selectGroupG1();
    selectGroupG1();
    EXPECT_EQ(control<DBMemo>(PageId::Inventory, "DBMemo1")->toPlainText(),
              u"Filtro pelo Grupo de Estoque: G1\nFiltro pelo Grupo de Estoque: G1"_s);
    EXPECT_EQ(text(stored(u"select CODINV, CODPRO, ESTATU from EST262 order by 2"_s)),
              "INV1|A|10 / INV1|B|5");
}

TEST_F(PageEdgeCasesTest, DeletingAHeaderKeepsItsItemsAndCounts) {
    clickImage(PageId::Menu, "I_Inv");
    newInventory(u"INV1"_s);
    selectGroupG1();
    insert(data().ADOTable_EST265, {{"CODPRO", u"A"_s}, {"QTDCON", u"7"_s}});
    {
        QTimer yes;
        yes.setInterval(20);
        QStringList asked;
        QObject::connect(&yes, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked << box->text();
                if (QAbstractButton* button = box->button(QMessageBox::Yes))
                    button->click();
                else
                    box->accept();
            }
        });
        yes.start();
        navigator(PageId::Inventory, "DBNavigator3", "nbDelete");
        EXPECT_EQ(asked.size(), 1);
    }
    EXPECT_EQ(text(stored(u"select count(*) from EST260"_s)), "0");
    EXPECT_EQ(text(stored(u"select CODINV, CODPRO from EST262 order by 2"_s)), "INV1|A / INV1|B");
    EXPECT_EQ(text(stored(u"select CODPRO, QTDCON from EST265"_s)), "A|7");
}

TEST_F(PageEdgeCasesTest, TheCountViewListsEveryCountOrThoseOfOneInventory) {
    insert(data().ADOTable_EST265, {{"CODPRO", u"A"_s}, {"QTDCON", u"7"_s}, {"CODINV", u"INV1"_s}});
    insert(data().ADOTable_EST265, {{"CODPRO", u"B"_s}, {"QTDCON", u"2"_s}, {"CODINV", u"INV2"_s}});
    insert(data().ADOTable_EST265, {{"CODPRO", u"C"_s}, {"QTDCON", u"1"_s}});
    auto* hidden = control<QLineEdit>(PageId::Count, "Edit_INV_Contagem");
    hidden->setText(u"INV1"_s);
    clickImage(PageId::Menu, "I_Cont");
    // Opened from the menu: the box is emptied and the view holds every count.
    EXPECT_TRUE(hidden->text().isEmpty());
    Query& view = data().ADOQuery_EST265;
    EXPECT_EQ(view.recordCount(), 3);

    // With an inventory in the box, any button of the bar lists its counts only.
    hidden->setText(u"INV2"_s);
    navigator(PageId::Count, "DBNavigator5", "nbRefresh");
    ASSERT_EQ(view.recordCount(), 1);
    view.first();
    EXPECT_EQ(view.fieldByName(u"CODPRO"_s).text(), u"B"_s);
    hidden->clear();
    navigator(PageId::Count, "DBNavigator5", "nbFirst");
    EXPECT_EQ(view.recordCount(), 3);
}
