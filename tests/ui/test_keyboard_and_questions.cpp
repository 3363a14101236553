// The clerk's keyboard and the questions asked before work is lost: leaving
// a page with typed work, closing an inventory, a movement for a code that
// is not registered; Enter, Esc and Ctrl+S where a clerk expects them.

#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "message_boxes.h"
#include "widgets/ui/routing.h"
#include "window_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class DeskTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        addProduct(u"P1"_s, u"Parafuso"_s, u"0"_s);
        addProduct(u"P2"_s, u"Porca"_s, u"0"_s);
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }

    void addProduct(const QString& code, const QString& description, const QString& balance) {
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"DESPRO"_s).setText(description);
        products.fieldByName(u"ESTATU"_s).setText(balance);
        products.post();
    }

    template <class T> T* control(PageId id, const char* name) { return at<T>(*window, id, name); }
    void clickImage(PageId id, const char* name) { test::clickImage(*window, id, name); }
    void navigator(PageId id, const char* bar, const char* button) {
        test::clickNavigator(*window, id, bar, button);
    }
    void typeInto(QWidget* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window->focusWidget(), Qt::Key(k), modifiers);
    }
    bool shown(PageId id) { return window->page(id).isVisibleTo(pageControl(*window)); }
    QWidget* focus() { return window->focusWidget(); }
    void reactivate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QString stored(const QString& sql) {
        Query q(data().db());
        q.setSql({sql});
        q.open();
        QStringList rows;
        for (q.first(); !q.eof(); q.next())
            rows << q.field(0).text();
        return rows.join(u'|');
    }
};

std::string text(const QString& s) {
    return s.toStdString();
}

const QString kSaveQuestion = u"Salvar as alterações?"_s;

} // namespace

TEST_F(DeskTest, LeavingTypedWorkAsksAndEachAnswerDoesWhatItSays) {
    const PageId product = PageId::Product;
    Table& products = data().ADOTable_PRO075;
    const auto startProduct = [&](const QString& code) {
        openPage(*window, product);
        navigator(product, "DBNavigator4", "nbInsert");
        // "+" puts the focus into the first box.
        EXPECT_EQ(focus(), control<DBEdit>(product, "DBEdit1"));
        if (!code.isEmpty()) {
            QTest::keyClicks(focus(), code);
            typeInto(control<DBEdit>(product, "DBEdit_DESPRO"), u"Arruela"_s);
        }
    };

    // An insert nobody typed into asks nothing.
    startProduct({});
    {
        MessageBoxAnswerer none({QMessageBox::Cancel});
        clickImage(product, "Image3");
        EXPECT_TRUE(none.texts.isEmpty());
    }
    EXPECT_TRUE(shown(PageId::Menu));

    // Cancelar stays with the edit; Não leaves it to the return, which drops it.
    startProduct(u"P3"_s);
    {
        MessageBoxAnswerer cancel({QMessageBox::Cancel});
        clickImage(product, "Image3");
        EXPECT_EQ(cancel.texts, QStringList{kSaveQuestion});
        EXPECT_EQ(cancel.defaults, QList{QMessageBox::Yes});
    }
    EXPECT_TRUE(shown(product));
    EXPECT_EQ(products.state(), DataSet::State::Insert);
    {
        MessageBoxAnswerer no({QMessageBox::No});
        clickImage(product, "Image3");
        EXPECT_EQ(no.texts.size(), 1);
    }
    EXPECT_TRUE(shown(PageId::Menu));
    EXPECT_EQ(text(stored(u"select CODPRO from PRO075 order by 1"_s)), "P1|P2");

    // Sim posts and goes on.
    startProduct(u"P3"_s);
    {
        MessageBoxAnswerer yes({QMessageBox::Yes});
        clickImage(product, "Image3");
    }
    EXPECT_TRUE(shown(PageId::Menu));
    EXPECT_EQ(text(stored(u"select DESPRO from PRO075 where CODPRO = 'P3'"_s)), "Arruela");

    // A refused post stays on the page, the edit kept.
    startProduct(u"P1"_s);
    {
        MessageBoxAnswerer yes({QMessageBox::Yes, QMessageBox::Ok});
        clickImage(product, "Image3");
        EXPECT_EQ(yes.texts.size(), 2);
    }
    EXPECT_TRUE(shown(product));
    EXPECT_EQ(products.state(), DataSet::State::Insert);

    // The window's close button asks the same; Cancelar keeps it open.
    {
        MessageBoxAnswerer cancel({QMessageBox::Cancel});
        EXPECT_FALSE(window->close());
        EXPECT_EQ(cancel.texts, QStringList{kSaveQuestion});
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(products.state(), DataSet::State::Insert);

    // The product picker is left the same way.
    {
        MessageBoxAnswerer cancel({QMessageBox::Cancel});
        clickImage(product, "Image9");
        EXPECT_EQ(cancel.texts, QStringList{kSaveQuestion});
    }
    EXPECT_TRUE(shown(product));
}

TEST_F(DeskTest, EscCancelsTheEditAndThenGoesBackAndCtrlSPosts) {
    const PageId product = PageId::Product;
    Table& products = data().ADOTable_PRO075;
    openPage(*window, product);

    // Esc with typed work asks as leaving does: Cancelar keeps the typed
    // text, Não drops the whole record being edited.
    products.first();
    typeInto(control<DBEdit>(product, "DBEdit_DESPRO"), u"Parafuso longo"_s);
    typeInto(control<DBEdit>(product, "DBEdit2"), u"BE01"_s);
    ASSERT_EQ(products.state(), DataSet::State::Edit);
    {
        MessageBoxAnswerer answers({QMessageBox::Cancel, QMessageBox::No});
        key(Qt::Key_Escape);
        EXPECT_EQ(products.state(), DataSet::State::Edit);
        EXPECT_EQ(text(control<DBEdit>(product, "DBEdit2")->text()), "BE01");
        key(Qt::Key_Escape);
        EXPECT_EQ(answers.texts, (QStringList{kSaveQuestion, kSaveQuestion}));
    }
    EXPECT_EQ(products.state(), DataSet::State::Browse);
    EXPECT_EQ(text(control<DBEdit>(product, "DBEdit_DESPRO")->text()), "Parafuso");
    EXPECT_TRUE(shown(product));
    MessageBoxAnswerer boxes({QMessageBox::Ok});

    // Ctrl+S posts what was typed.
    typeInto(control<DBEdit>(product, "DBEdit_DESPRO"), u"Parafuso longo"_s);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(products.state(), DataSet::State::Browse);
    EXPECT_EQ(text(stored(u"select DESPRO from PRO075 where CODPRO = 'P1'"_s)), "Parafuso longo");

    // Nothing being edited: Esc goes back as Voltar does.
    control<DBEdit>(product, "DBEdit2")->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(shown(PageId::Menu));
    EXPECT_TRUE(boxes.texts.isEmpty()) << text(boxes.texts.join(u'|'));

    // On a picker Esc is its return button.
    openProductPicker(*window, SearchMode::Movimento);
    control<QLineEdit>(PageId::ProductSearch, "Edit1_PESG")->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(shown(PageId::Movement));
}

TEST_F(DeskTest, SearchRunsOnEnterAndEnterOnTheGridPicks) {
    openProductPicker(*window, SearchMode::Produto);
    const PageId picker = PageId::ProductSearch;
    auto* grid = control<DBGrid>(picker, "DBGrid11");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    control<QComboBox>(picker, "ComboBox1_PESG")->setCurrentIndex(2); // description
    typeInto(control<QLineEdit>(picker, "Edit1_PESG"), u"Porca"_s);
    key(Qt::Key_Return);
    ASSERT_EQ(grid->model()->rowCount(), 1);

    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    key(Qt::Key_Return);
    EXPECT_TRUE(shown(PageId::Product));
    EXPECT_EQ(text(control<DBEdit>(PageId::Product, "DBEdit1")->text()), "P2");
}

TEST_F(DeskTest, MovementEntryByKeyboardShowsTheProductAndAsksForAnUnknownCode) {
    const PageId page = PageId::Movement;
    Table& movements = data().ADOTable_EST250;
    auto* code = control<DBEdit>(page, "DBEdit_CodPRO_MOV");
    auto* label = control<QLabel>(page, "Label_ProdutoMov");
    auto* sequence = control<DBEdit>(page, "DBEdit_SEQMOV");
    auto* document = control<DBEdit>(page, "DBEdit15");
    const auto enterMovement = [&](const QString& product, const QString& quantity) {
        navigator(page, "DBNavigator2", "nbInsert");
        ASSERT_EQ(focus(), code);
        QTest::keyClicks(code, product);
        // A scanner's Enter moves on as Tab does.
        key(Qt::Key_Return);
        ASSERT_EQ(focus(), sequence);
        EXPECT_EQ(text(label->text()),
                  product == u"P1"_s ? "Parafuso — saldo atual: 0" : "Produto não cadastrado");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        // The direction box proposes an exit.
        ASSERT_EQ(text(control<DBComboBox>(page, "DBComboBox_EndSai")->text()), "Saída");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QTest::keyClicks(focus(), quantity);
        key(Qt::Key_Tab);
        QTest::keyClicks(focus(), u"1"_s);
        key(Qt::Key_Tab);
        ASSERT_EQ(focus(), document);
    };

    openPage(*window, page);
    ASSERT_NO_FATAL_FAILURE(enterMovement(u"P1"_s, u"10"_s));
    // None in stock, 10 going out: said beside the code before the post.
    EXPECT_EQ(text(label->text()), "Parafuso — saldo ficará negativo: -10");
    key(Qt::Key_S, Qt::ControlModifier);
    // The next movement starts at once, in the code box; the status says
    // what was stored.
    EXPECT_EQ(movements.state(), DataSet::State::Insert);
    EXPECT_EQ(focus(), code);
    EXPECT_EQ(text(stored(u"select ESTATU from PRO075 where CODPRO = 'P1'"_s)), "-10");
    EXPECT_EQ(text(control<QLabel>(page, "Label_StatusMov")->text()), "Movimento 1 de P1 lançado");

    // A code with no product: red beside the box, and a question at the post.
    ASSERT_NO_FATAL_FAILURE(enterMovement(u"ZZ"_s, u"1"_s));
    EXPECT_TRUE(label->styleSheet().contains(u"color"_s));
    {
        MessageBoxAnswerer no({QMessageBox::No});
        navigator(page, "DBNavigator2", "nbPost");
        EXPECT_EQ(no.texts, QStringList{u"Produto ZZ não cadastrado. Lançar assim mesmo?"_s});
        EXPECT_EQ(no.defaults, QList{QMessageBox::No});
    }
    EXPECT_EQ(movements.state(), DataSet::State::Insert);
    EXPECT_EQ(text(stored(u"select count(*) from EST250"_s)), "1");
    ASSERT_NO_FATAL_FAILURE(reactivate());
    {
        MessageBoxAnswerer yes({QMessageBox::Yes});
        navigator(page, "DBNavigator2", "nbPost");
        EXPECT_EQ(yes.texts.size(), 1);
    }
    EXPECT_EQ(text(stored(u"select count(*) from EST250"_s)), "2");
}

TEST_F(DeskTest, GroupsHaveTheirBarAndThePasswordShowsDots) {
    openPage(*window, PageId::Groups);
    auto* bar = control<DBNavigator>(PageId::Groups, "DBNavigator6");
    EXPECT_TRUE(bar->button(DBNavigator::Button::Insert)->isVisible());
    EXPECT_TRUE(bar->button(DBNavigator::Button::Delete)->isVisible());
    navigator(PageId::Groups, "DBNavigator6", "nbInsert");
    EXPECT_EQ(data().ADOTable_GRU075.state(), DataSet::State::Insert);
    EXPECT_EQ(focus(), control<DBGrid>(PageId::Groups, "DBGrid8"));

    EXPECT_EQ(control<DBEdit>(PageId::Company, "DBEdit12")->echoMode(), QLineEdit::Password);
}

TEST_F(DeskTest, AChangedStoredMovementOffersTheRecalculationAndAStoredOddWordIsRefused) {
    // As an older copy of the program stored them: a direction outside the list.
    Table stock(data().db(), u"EST250"_s);
    stock.open();
    const char* const rows[][7] = {{"P1", "1", "Entrada", "10", "50", "10", "5"},
                                   {"P2", "1", "SaídaE", "4", "8", "10", "5"}};
    for (const auto& row : rows) {
        stock.append();
        const char* const columns[] = {"CODPRO", "SEQMOV", "ENTSAI", "QTDMOV",
                                       "VLRMOV", "ESTATU", "PREMED"};
        stock.fieldByName(u"TIPMOV"_s).setText(u"Movimento"_s);
        for (int c = 0; c < 7; ++c)
            stock.fieldByName(QLatin1String(columns[c])).setText(QString::fromUtf8(row[c]));
        stock.post();
    }
    Table& movements = data().ADOTable_EST250;
    movements.refresh();
    const PageId page = PageId::Movement;
    openPage(*window, page);
    movements.first();
    auto* quantity = control<DBEdit>(page, "DBEdit_QTDMOV");
    {
        // Asked before the first key; then, once posted, the recalculation.
        MessageBoxAnswerer yes({QMessageBox::Yes});
        typeInto(quantity, u"20"_s);
        ASSERT_NO_FATAL_FAILURE(reactivate());
        key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(yes.texts.value(0), u"Alterar o movimento 1 de P1, já lançado?"_s);
        EXPECT_TRUE(yes.texts.value(1).contains(u"Recalcular agora o saldo de P1"_s))
            << text(yes.texts.value(1));
    }
    EXPECT_EQ(text(stored(u"select ESTATU from EST250 where CODPRO = 'P1'"_s)), "20");
    EXPECT_EQ(text(stored(u"select ESTATU from PRO075 where CODPRO = 'P1'"_s)), "20");
    EXPECT_EQ(text(control<QLabel>(page, "Label_StatusMov")->text()),
              "Movimento 1 de P1 alterado; recalculado");

    // The odd word is shown as stored, and a post of its record is refused
    // naming the box.
    ASSERT_NO_FATAL_FAILURE(reactivate());
    movements.last();
    EXPECT_EQ(text(control<DBComboBox>(page, "DBComboBox_EndSai")->text()), "SaídaE");
    {
        MessageBoxAnswerer yes({QMessageBox::Yes, QMessageBox::Ok});
        typeInto(control<DBEdit>(page, "DBEdit15"), u"NF1"_s);
        ASSERT_NO_FATAL_FAILURE(reactivate());
        key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(yes.texts.value(1), u"Escolha \"Entrada\" ou \"Saída\" em \"Entrada / Saída\". "
                                      "\"SaídaE\" não está entre as opções."_s);
    }
    EXPECT_EQ(movements.state(), DataSet::State::Edit);
    EXPECT_EQ(text(stored(u"select DOCORI from EST250 where CODPRO = 'P2'"_s)), "");
}

TEST_F(DeskTest, InsertAndCtrlNStartARecordAndTabReachesTheBar) {
    MessageBoxAnswerer none({QMessageBox::Cancel});
    const struct {
        PageId page;
        const char* key;
        const char* from;
        const char* firstBox;
        DataSet* data;
    } pages[] = {
        {PageId::Product, "ctrl+n", "DBEdit2", "DBEdit1", &data().ADOTable_PRO075},
        {PageId::Movement, "insert", "DBEdit15", "DBEdit_CodPRO_MOV", &data().ADOTable_EST250},
        {PageId::Inventory, "insert", "DBEdit_DATENV", "DBEdit_codInv", &data().ADOTable_EST260},
    };
    for (const auto& p : pages) {
        openPage(*window, p.page);
        control<QWidget>(p.page, p.from)->setFocus();
        if (QLatin1String(p.key) == u"insert")
            key(Qt::Key_Insert);
        else
            key(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(p.data->state(), DataSet::State::Insert) << p.firstBox;
        EXPECT_EQ(focus(), control<QWidget>(p.page, p.firstBox)) << p.firstBox;
        key(Qt::Key_Escape); // nothing typed: dropped without a question
        EXPECT_EQ(p.data->state(), DataSet::State::Browse) << p.firstBox;
    }
    EXPECT_TRUE(none.texts.isEmpty()) << text(none.texts.join(u'|'));

    // The movement page's round of boxes ends at its bar; the arrows go along it.
    openPage(*window, PageId::Movement);
    auto* bar = control<DBNavigator>(PageId::Movement, "DBNavigator2");
    control<DBEdit>(PageId::Movement, "DBEdit16")->setFocus();
    key(Qt::Key_Tab);
    // Nothing to move to or delete in an empty table: the first that acts.
    EXPECT_EQ(focus(), bar->button(DBNavigator::Button::Insert));
    key(Qt::Key_Right);
    EXPECT_EQ(focus(), bar->button(DBNavigator::Button::Edit));
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), control<DBEdit>(PageId::Movement, "DBEdit_CodPRO_MOV"));
}
