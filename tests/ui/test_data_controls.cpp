#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "data/ui/data_source.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_lookup_combo_box.h"
#include "data/ui/db_memo.h"
#include "data/ui/db_navigator.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace orvela;
using Button = DBNavigator::Button;

namespace {

const QString kCaption = QStringLiteral("ORVELA - Controle de Estoque");

/// Answers every modal message box that opens while it lives, keeping what
/// the boxes said.
class ModalAnswerer {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << box->text();
            titles << box->windowTitle();
            if (QAbstractButton* b = box->button(answer))
                b->click();
            else
                box->reject();
        });
        m_timer.start(10);
    }
    QStringList texts;
    QStringList titles;

private:
    QTimer m_timer;
};

class DataControls : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database db{dir.filePath(QStringLiteral("ORVELA.mdb")), Regional::brazilian()};

    void addProduct(const QString& code, const QString& description, const QString& group = {}) {
        Table t(db, QStringLiteral("PRO075"));
        t.open();
        t.insert();
        t.fieldByName("CODPRO").setText(code);
        t.fieldByName("DESPRO").setText(description);
        t.fieldByName("GRUEST").setText(group);
        t.fieldByName("PRECUS").setText("2,5");
        t.post();
    }

    void addGroup(const QString& name) {
        Table t(db, QStringLiteral("GRU075"));
        t.open();
        t.insert();
        t.fieldByName("GRUEST").setText(name);
        t.post();
    }

    QString storedText(const QString& table, const QString& field, int row = 0) {
        Table t(db, table);
        t.open();
        t.moveTo(row);
        return t.fieldByName(field).text();
    }
};

} // namespace

TEST_F(DataControls, EditWritesItsFieldOnPostAndCancelRestoresIt) {
    addProduct("P1", "Parafuso");
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    DBEdit edit;
    edit.setDataSource(&source);
    edit.setDataField("DESPRO");
    DBNavigator nav;
    nav.setDataSource(&source);
    EXPECT_EQ(edit.text(), "Parafuso");

    edit.setText("Not marked");
    EXPECT_EQ(products.state(), DataSet::State::Browse);
    EXPECT_FALSE(edit.isPending());

    ASSERT_TRUE(edit.setTextAsTyped("Porca"));
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    QSignalSpy clicked(&nav, &DBNavigator::buttonClicked);
    nav.click(Button::Post);
    EXPECT_EQ(products.state(), DataSet::State::Browse);
    EXPECT_EQ(storedText("PRO075", "DESPRO"), "Porca");
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<Button>(), Button::Post);

    ASSERT_TRUE(edit.setTextAsTyped("Arruela"));
    nav.click(Button::Cancel);
    EXPECT_EQ(edit.text(), "Porca");
    EXPECT_EQ(storedText("PRO075", "DESPRO"), "Porca");

    products.close();
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(edit.QLineEdit::isReadOnly());
}

TEST_F(DataControls, TypingStartsTheEditAndIsRefusedWhereNothingCanChange) {
    addProduct("P1", "Parafuso");
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    DBEdit edit;
    edit.setDataSource(&source);
    edit.setDataField("DESPRO");
    edit.end(false);

    QTest::keyClicks(&edit, "X");
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    EXPECT_EQ(edit.text(), "ParafusoX");
    EXPECT_TRUE(edit.isPending());
    products.post();
    EXPECT_EQ(storedText("PRO075", "DESPRO"), "ParafusoX");

    Query readOnly(db);
    readOnly.setSql({"select * from PRO075"});
    readOnly.setReadOnly(true);
    readOnly.open();
    source.setDataSet(&readOnly);
    EXPECT_EQ(edit.text(), "ParafusoX");
    QTest::keyClicks(&edit, "Y");
    EXPECT_EQ(edit.text(), "ParafusoX");
    EXPECT_EQ(readOnly.state(), DataSet::State::Browse);

    source.setDataSet(&products);
    edit.setDataReadOnly(true);
    QTest::keyClicks(&edit, "Z");
    EXPECT_EQ(products.state(), DataSet::State::Browse);
}

TEST_F(DataControls, ConversionErrorIsShownInAModalBoxAndTheWindowKeepsRunning) {
    addProduct("P1", "Parafuso");
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* price = new DBEdit;
    auto* other = new DBEdit;
    auto* nav = new DBNavigator;
    layout->addWidget(price);
    layout->addWidget(other);
    layout->addWidget(nav);
    price->setDataSource(&source);
    price->setDataField("PRECUS");
    other->setDataSource(&source);
    other->setDataField("DESPRO");
    nav->setDataSource(&source);

    ModalAnswerer answerer;
    ASSERT_TRUE(price->setTextAsTyped("abc"));
    nav->click(Button::Post);
    ASSERT_EQ(answerer.texts.size(), 1);
    // A box with no label is named by its field.
    EXPECT_EQ(answerer.texts.at(0),
              "Número inválido em \"PRECUS\" ('abc' is not a valid floating point value).");
    EXPECT_EQ(answerer.titles.at(0), kCaption);
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    EXPECT_EQ(storedText("PRO075", "PRECUS"), "2,5");

    // Leaving the box with the bad text shows the error and keeps the focus.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    price->setFocus();
    QSignalSpy exited(price, &DBEdit::exited);
    QTest::keyClick(price, Qt::Key_Tab);
    EXPECT_EQ(answerer.texts.size(), 2);
    EXPECT_EQ(window.focusWidget(), price);
    EXPECT_EQ(exited.size(), 0);

    // Corrected, it is written when left.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(price->hasFocus());
    price->setTextAsTyped("3,75");
    QTest::keyClick(price, Qt::Key_Tab);
    EXPECT_EQ(exited.size(), 1);
    EXPECT_EQ(products.fieldByName("PRECUS").text(), "3,75");
    EXPECT_FALSE(price->isPending());
    nav->click(Button::Post);
    EXPECT_EQ(storedText("PRO075", "PRECUS"), "3,75");
    EXPECT_EQ(answerer.texts.size(), 2);
}

TEST_F(DataControls, ExitHandlerThatOpensABoxRunsOncePerFocusChange) {
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new DBEdit;
    auto* second = new DBEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    first->setDataSource(&source);
    first->setDataField("CODPRO");
    second->setDataSource(&source);
    second->setDataField("DESPRO");
    int runs = 0;
    QObject::connect(first, &DBEdit::exited, [&] {
        ++runs;
        showError(first, "Falhou");
    });
    QSignalSpy entered(first, &DBEdit::entered);
    ModalAnswerer answerer;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.focusWidget(), second);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(answerer.texts, QStringList{"Falhou"});
    EXPECT_EQ(entered.size(), 1);
}

TEST_F(DataControls, ClickingTheBarTakesTheFocusBeforeTheButtonActs) {
    addProduct("P1", "Parafuso");
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    QStringList order;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* price = new DBEdit;
    auto* nav = new DBNavigator;
    layout->addWidget(price);
    layout->addWidget(nav);
    price->setDataSource(&source);
    price->setDataField("PRECUS");
    nav->setDataSource(&source);
    QObject::connect(price, &DBEdit::exited, [&] { order << "exited"; });
    QObject::connect(nav, &DBNavigator::entered, [&] { order << "entered"; });
    QObject::connect(nav, &DBNavigator::buttonClicked, [&] { order << "clicked"; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ModalAnswerer answerer;

    // A text the field refuses: the error shows once and nothing is posted.
    price->setFocus();
    price->setTextAsTyped("abc");
    QTest::mouseClick(nav->button(Button::Post), Qt::LeftButton);
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(products.state(), DataSet::State::Edit);

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    price->setTextAsTyped("4");
    QTest::mouseClick(nav->button(Button::Post), Qt::LeftButton);
    EXPECT_EQ(order, (QStringList{"exited", "entered", "clicked"}));
    EXPECT_EQ(storedText("PRO075", "PRECUS"), "4");
    EXPECT_EQ(answerer.texts.size(), 1);
}

TEST_F(DataControls, NavigatorButtonsFollowTheStateAndPosition) {
    addProduct("P1", "Um");
    addProduct("P2", "Dois");
    Table products(db, "PRO075");
    DataSource source(&products);
    DBNavigator nav;
    nav.setDataSource(&source);
    auto enabled = [&](Button b) { return nav.button(b)->isEnabled(); };
    EXPECT_EQ(nav.button(Button::Refresh)->objectName(), "nbRefresh");
    EXPECT_EQ(nav.button(Button::Post)->toolTip(), "Gravar");
    for (int b = 0; b <= int(Button::Refresh); ++b)
        EXPECT_FALSE(enabled(Button(b))) << b;

    products.open();
    EXPECT_FALSE(enabled(Button::First));
    EXPECT_FALSE(enabled(Button::Prior));
    EXPECT_TRUE(enabled(Button::Next));
    EXPECT_TRUE(enabled(Button::Edit));
    EXPECT_TRUE(enabled(Button::Delete));
    EXPECT_FALSE(enabled(Button::Post));
    EXPECT_FALSE(enabled(Button::Cancel));

    nav.click(Button::Last);
    EXPECT_EQ(products.recNo(), 1);
    EXPECT_TRUE(enabled(Button::Prior));
    EXPECT_FALSE(enabled(Button::Next));

    nav.click(Button::Edit);
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    EXPECT_FALSE(enabled(Button::Edit));
    EXPECT_TRUE(enabled(Button::Post));
    EXPECT_TRUE(enabled(Button::Cancel));
    EXPECT_FALSE(enabled(Button::Refresh));

    nav.setVisibleButtons({Button::Edit, Button::Post, Button::Cancel, Button::Refresh});
    EXPECT_EQ(nav.visibleButtons(),
              (QList<Button>{Button::Edit, Button::Post, Button::Cancel, Button::Refresh}));
    nav.click(Button::First); // hidden: nothing happens
    EXPECT_EQ(products.state(), DataSet::State::Edit);
}

TEST_F(DataControls, DeleteAsksFirstAndNoKeepsTheRow) {
    addProduct("P1", "Um");
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    DBNavigator nav;
    nav.setDataSource(&source);
    {
        ModalAnswerer no(QMessageBox::No);
        nav.click(Button::Delete);
        ASSERT_EQ(no.texts, QStringList{"Excluir o registro?"});
        EXPECT_EQ(no.titles.at(0), kCaption);
    }
    EXPECT_EQ(products.recordCount(), 1);
    {
        ModalAnswerer yes(QMessageBox::Yes);
        nav.click(Button::Delete);
        EXPECT_EQ(yes.texts.size(), 1);
    }
    EXPECT_EQ(products.recordCount(), 0);
    EXPECT_FALSE(nav.button(Button::Delete)->isEnabled());
    EXPECT_TRUE(nav.button(Button::Edit)->isEnabled()); // an empty table starts a record
}

TEST_F(DataControls, GridColumnsFollowTheReopenedQueryAndTitlesApplyByPosition) {
    addProduct("P1", "Um");
    addProduct("P2", "Dois");
    addProduct("P3", "Tres");
    Query query(db);
    DataSource source(&query);
    DBGrid grid;
    grid.setDataSource(&source);
    EXPECT_EQ(grid.columnCountShown(), 0);

    auto reopen = [&](const QString& sql) {
        query.close();
        query.setSql({sql});
        query.open();
    };
    reopen("select * from PRO075");
    EXPECT_EQ(grid.columnCountShown(), 10);
    EXPECT_EQ(grid.rowCountShown(), 3);
    grid.setColumn(0, "Codigo do Produto", 100);
    grid.setColumn(8, "Saldo Atual", 80);
    QAbstractItemModel* model = grid.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Codigo do Produto");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "DESPRO");
    // A code column is never narrower than a whole EAN-13 and its title.
    EXPECT_GE(grid.horizontalHeader()->sectionSize(0), 100);
    EXPECT_GE(grid.horizontalHeader()->sectionSize(0),
              grid.fontMetrics().horizontalAdvance("7891234500021"));
    EXPECT_GE(grid.horizontalHeader()->sectionSize(8), 80);
    EXPECT_EQ(model->index(1, 1).data().toString(), "Dois");

    // The same columns again: the titles stay.
    reopen("select * from PRO075 where CODPRO <> 'P2'");
    EXPECT_EQ(grid.rowCountShown(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Codigo do Produto");
    EXPECT_GE(grid.horizontalHeader()->sectionSize(0), 100);
    EXPECT_GE(grid.horizontalHeader()->sectionSize(8), 80);

    // Other columns: their own names until the page sets titles again.
    reopen("select CODPRO, DESPRO from PRO075");
    EXPECT_EQ(grid.columnCountShown(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "CODPRO");
    grid.setColumn(1, "Produto", 200);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Produto");
    // The description also takes the room the other columns leave.
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(1),
              std::max(200, grid.viewport()->width() - grid.horizontalHeader()->sectionSize(0)));

    // The current row follows the record both ways.
    query.moveTo(2);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(query.recNo(), 1);
    EXPECT_EQ(query.fieldByName("DESPRO").text(), "Dois");
}

TEST_F(DataControls, EditableGridWritesCellsAndPostsWhenTheRowIsLeft) {
    addGroup("Ferragens");
    addGroup("Tintas");
    Table groups(db, "GRU075");
    groups.open();
    DataSource source(&groups);
    DBGrid grid;
    grid.setReadOnly(false);
    grid.setDataSource(&source);
    QAbstractItemModel* model = grid.model();
    ASSERT_TRUE(model->setData(model->index(0, 0), "Parafusos"));
    EXPECT_EQ(groups.state(), DataSet::State::Edit);
    grid.setCurrentIndex(model->index(1, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(groups.state(), DataSet::State::Browse);
    EXPECT_EQ(groups.recNo(), 1);
    EXPECT_EQ(storedText("GRU075", "GRUEST", 0), "Parafusos");

    groups.insert();
    EXPECT_EQ(grid.rowCountShown(), 3);
    ASSERT_TRUE(model->setData(model->index(2, 0), "Eletricos"));
    groups.post();
    EXPECT_EQ(grid.rowCountShown(), 3);
    EXPECT_EQ(model->index(2, 0).data().toString(), "Eletricos");

    DBGrid readOnly;
    readOnly.setDataSource(&source);
    EXPECT_FALSE(readOnly.model()->flags(readOnly.model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(DataControls, ComboUpperCasesTypingAndLookupWritesTheChosenKey) {
    Table company(db, "EMP001");
    company.open();
    DataSource companySource(&company);
    DBComboBox state;
    state.addItems({"AC", "SP"});
    state.setCharCaseUpper(true);
    state.setDataSource(&companySource);
    state.setDataField("SIGUFS");
    QTest::keyClicks(&state, "rj");
    EXPECT_EQ(state.text(), "RJ");
    EXPECT_EQ(company.state(), DataSet::State::Insert); // the empty table starts its record
    company.post();
    EXPECT_EQ(storedText("EMP001", "SIGUFS"), "RJ");

    addGroup("Ferragens");
    addGroup("Tintas");
    addProduct("P1", "Um", "Ferragens");
    Table groups(db, "GRU075");
    groups.open();
    Table products(db, "PRO075");
    products.open();
    DataSource groupSource(&groups);
    DataSource productSource(&products);
    DBLookupComboBox group;
    group.setListSource(&groupSource);
    group.setListField("GRUEST");
    group.setKeyField("GRUEST");
    group.setDataSource(&productSource);
    group.setDataField("GRUEST");
    EXPECT_EQ(group.count(), 2);
    EXPECT_EQ(group.currentText(), "Ferragens");
    ASSERT_TRUE(group.selectKey("Tintas"));
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    EXPECT_EQ(products.fieldByName("GRUEST").text(), "Tintas");
    EXPECT_EQ(group.currentText(), "Tintas");
}

TEST_F(DataControls, MemoHandsOverWhatWasAddedAsTyped) {
    Table inventories(db, "EST260");
    inventories.open();
    inventories.insert();
    inventories.fieldByName("CODINV").setText("INV1");
    inventories.post();
    DataSource source(&inventories);
    DBMemo memo;
    memo.setDataSource(&source);
    memo.setDataField("OBSINV");
    memo.appendPlainText("not marked");
    EXPECT_EQ(inventories.state(), DataSet::State::Browse);
    memo.setText({});
    ASSERT_TRUE(memo.appendLineAsTyped("Filtro pelo Grupo de Estoque: Tintas"));
    inventories.post();
    EXPECT_EQ(storedText("EST260", "OBSINV"), "Filtro pelo Grupo de Estoque: Tintas");
}

TEST_F(DataControls, ImageButtonClicksOnPressAndReleaseOverAChild) {
    ImageButton image;
    image.resize(60, 60);
    image.setCaption("Voltar");
    image.setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowBack));
    image.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&image));
    QSignalSpy clicked(&image, &ImageButton::clicked);
    QTest::mouseClick(image.imageLabel(), Qt::LeftButton);
    QTest::mouseClick(image.captionLabel(), Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 2);
    QTest::mousePress(image.imageLabel(), Qt::LeftButton);
    QTest::mouseRelease(image.imageLabel(), Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(clicked.size(), 2);

    PanelButton panel("Confirmar");
    panel.label()->setObjectName("Label94");
    QSignalSpy panelClicked(&panel, &PanelButton::clicked);
    QTest::mouseClick(panel.label(), Qt::LeftButton);
    QTest::mouseClick(&panel, Qt::LeftButton);
    EXPECT_EQ(panelClicked.size(), 2);
}

TEST_F(DataControls, GridDoubleClickMakesTheRowCurrentAndSignals) {
    addProduct("P1", "Um");
    addProduct("P2", "Dois");
    Query query(db);
    query.setSql({"select CODPRO, DESPRO from PRO075"});
    query.open();
    DataSource source(&query);
    DBGrid grid;
    grid.resize(400, 200);
    grid.setDataSource(&source);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy doubleClicked(&grid, &DBGrid::rowDoubleClicked);
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(query.fieldByName("CODPRO").text(), "P2");
}

TEST_F(DataControls, ChoosingAComboItemStartsTheEditAndEscapeDropsTheTyping) {
    addProduct("P1", "Um");
    Table movements(db, "EST250");
    movements.open();
    movements.insert();
    movements.fieldByName("CODPRO").setText("P1");
    movements.fieldByName("SEQMOV").setText("1");
    movements.post();
    DataSource source(&movements);
    DBComboBox direction;
    direction.addItems({"Entrada", "Saída"});
    direction.setDataSource(&source);
    direction.setDataField("ENTSAI");
    EXPECT_EQ(direction.text(), "");
    emit direction.activated(1);
    EXPECT_EQ(movements.state(), DataSet::State::Edit);
    EXPECT_EQ(direction.text(), "Saída");
    movements.post();
    EXPECT_EQ(storedText("EST250", "ENTSAI"), "Saída");

    DBEdit code;
    code.setDataSource(&source);
    code.setDataField("CODPRO");
    QTest::keyClicks(&code, "X");
    EXPECT_TRUE(code.isPending());
    QTest::keyClick(&code, Qt::Key_Escape);
    EXPECT_FALSE(code.isPending());
    EXPECT_EQ(code.text(), "P1");
}

TEST_F(DataControls, ADialogTakingTheFocusIsAnExit) {
    Table products(db, "PRO075");
    products.open();
    DataSource source(&products);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new DBEdit;
    layout->addWidget(edit);
    edit->setDataSource(&source);
    edit->setDataField("CODPRO");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QSignalSpy exited(edit, &DBEdit::exited);
    ModalAnswerer answerer;
    QMessageBox::information(&window, kCaption, "Aviso");
    EXPECT_EQ(answerer.texts, QStringList{"Aviso"});
    EXPECT_EQ(exited.size(), 1);
}
