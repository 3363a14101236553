#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "message_boxes.h"
#include "registers/core/fiscal_data.h"
#include "window_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class RegistersPageTest : public WindowTest {
protected:
    void show() { ASSERT_NO_FATAL_FAILURE(showWindow()); }

    /// Stores a product as another program would have left it.
    void addProduct(const QString& code, const QString& min, const QString& max,
                    const QString& balance) {
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"ESTMIN"_s).setText(min);
        products.fieldByName(u"ESTMAX"_s).setText(max);
        products.fieldByName(u"ESTATU"_s).setText(balance);
        products.post();
    }

    void clickMenu(const char* button) {
        QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, button)->imageLabel(),
                          Qt::LeftButton);
    }
    void navigator(PageId id, const char* bar, const char* button) {
        auto* b = at<DBNavigator>(*window, id, bar)->findChild<QToolButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        MessageBoxReader boxes;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    }
    void tab() { QTest::keyClick(window->focusWidget(), Qt::Key_Tab); }
    void reactivate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    DBEdit* productBox(const char* name) { return at<DBEdit>(*window, PageId::Product, name); }
    QString suggestion() { return at<QLabel>(*window, PageId::Product, "L_rep")->text(); }

    /// A column of a stored row, read afresh; "-" when there is no row.
    QString stored(const QString& sql, const char* column) {
        Query q(data().db());
        q.setSql({sql});
        q.open();
        return q.isEmpty() ? u"-"_s : q.fieldByName(QLatin1String(column)).text();
    }
    QString storedProduct(const QString& code, const char* column) {
        return stored(u"select * from PRO075 where CODPRO = '%1'"_s.arg(code), column);
    }
};

const QString kNone = u"___________________"_s;

TEST_F(RegistersPageTest, ANewProductWithOnlyItsCodeIsPostedWithTheDefaults) {
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Produtos");
    ASSERT_TRUE(window->page(PageId::Product).isVisible());
    navigator(PageId::Product, "DBNavigator4", "nbInsert");
    EXPECT_EQ(suggestion(), kNone);

    QTest::mouseClick(productBox("DBEdit1"), Qt::LeftButton);
    QTest::keyClicks(productBox("DBEdit1"), u"P9"_s);
    tab();
    EXPECT_EQ(productBox("DBEdit_ESTATU")->text(), u"0"_s);
    EXPECT_EQ(productBox("DBEdit_ESTMAX")->text(), u"1"_s);
    EXPECT_EQ(productBox("DBEdit_ESTMIN")->text(), u"1"_s);
    EXPECT_EQ(productBox("DBEdit10")->text(), u"0"_s);
    EXPECT_EQ(productBox("DBEdit13")->text(), u"0"_s);

    navigator(PageId::Product, "DBNavigator4", "nbPost");
    EXPECT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Browse);
    EXPECT_EQ(storedProduct(u"P9"_s, "ESTATU"), u"0"_s);
    EXPECT_EQ(storedProduct(u"P9"_s, "ESTMIN"), u"1"_s);
    EXPECT_EQ(storedProduct(u"P9"_s, "ESTMAX"), u"1"_s);
    EXPECT_EQ(storedProduct(u"P9"_s, "PRECUS"), u"0"_s);
    EXPECT_EQ(storedProduct(u"P9"_s, "PREVEN"), u"0"_s);
    // Balance 0 under minimum 1: buy up to the maximum.
    EXPECT_EQ(suggestion(), u"1"_s);
}

TEST_F(RegistersPageTest, EachNumericBoxGetsItsDefaultWhenLeftOrEnteredEmpty) {
    addProduct(u"A"_s, u"2"_s, u"9"_s, u"4"_s);
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Produtos");
    DBEdit* min = productBox("DBEdit_ESTMIN");
    DBEdit* cost = productBox("DBEdit10");
    DBEdit* balance = productBox("DBEdit_ESTATU");

    // Emptied and left: the default comes back, and the record is being edited.
    QTest::mouseClick(min, Qt::LeftButton);
    QTest::keyClick(min, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(min, Qt::Key_Delete);
    tab();
    EXPECT_EQ(min->text(), u"1"_s);
    EXPECT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Edit);
    // A box holding "0" or blanks is not empty.
    QTest::mouseClick(cost, Qt::LeftButton);
    QTest::keyClick(cost, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cost, u" "_s);
    EXPECT_EQ(cost->text(), u" "_s);
    QTest::keyClick(cost, Qt::Key_Backspace);
    QTest::keyClicks(cost, u"0"_s);
    tab();
    EXPECT_EQ(cost->text(), u"0"_s);
    // The balance box gets "0" on entering too.
    QTest::mouseClick(balance, Qt::LeftButton);
    QTest::keyClick(balance, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(balance, Qt::Key_Delete);
    QTest::mouseClick(productBox("DBEdit2"), Qt::LeftButton);
    EXPECT_EQ(balance->text(), u"0"_s);

    navigator(PageId::Product, "DBNavigator4", "nbPost");
    EXPECT_EQ(storedProduct(u"A"_s, "ESTMIN"), u"1"_s);
    EXPECT_EQ(storedProduct(u"A"_s, "ESTATU"), u"0"_s);
    // Balance 0 under the minimum 1: 9 to buy.
    EXPECT_EQ(suggestion(), u"9"_s);
}

TEST_F(RegistersPageTest, SuggestionFollowsTheProductShown) {
    addProduct(u"A"_s, u"5"_s, u"20"_s, u"3"_s);
    addProduct(u"B"_s, u"10"_s, u"5"_s, u"7"_s);
    addProduct(u"C"_s, u"5"_s, u"10"_s, u"2,5"_s);
    addProduct(u"D"_s, u"5"_s, QString(), u"1"_s);
    addProduct(u"E"_s, u"5"_s, u"20"_s, u"5"_s);
    // Closed, as the return to the menu leaves it: opening shows the first product.
    data().ADOTable_PRO075.close();
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Produtos");
    EXPECT_EQ(suggestion(), u"17"_s);
    navigator(PageId::Product, "DBNavigator4", "nbNext");
    EXPECT_EQ(suggestion(), u"-2"_s);
    navigator(PageId::Product, "DBNavigator4", "nbNext");
    EXPECT_EQ(suggestion(), u"7,5"_s);
    // A minimum with no maximum: no suggestion and no error.
    navigator(PageId::Product, "DBNavigator4", "nbNext");
    EXPECT_EQ(suggestion(), kNone);
    // Balance equal to the minimum.
    navigator(PageId::Product, "DBNavigator4", "nbNext");
    EXPECT_EQ(suggestion(), kNone);
    navigator(PageId::Product, "DBNavigator4", "nbFirst");
    EXPECT_EQ(suggestion(), u"17"_s);
    navigator(PageId::Product, "DBNavigator4", "nbInsert");
    EXPECT_EQ(suggestion(), kNone);
    navigator(PageId::Product, "DBNavigator4", "nbCancel");
    EXPECT_EQ(suggestion(), u"17"_s);
}

TEST_F(RegistersPageTest, PickingAProductShowsItsSuggestionAndDeletingAsksFirst) {
    addProduct(u"12"_s, u"5"_s, u"20"_s, u"3"_s);
    addProduct(u"123"_s, u"10"_s, u"5"_s, u"7"_s);
    data().ADOTable_PRO075.close();
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Produtos");
    auto* bar = at<DBNavigator>(*window, PageId::Product, "DBNavigator4");
    EXPECT_EQ(bar->visibleButtons().size(), 10);
    EXPECT_EQ(suggestion(), u"17"_s);

    QTest::mouseClick(at<ImageButton>(*window, PageId::Product, "Image9")->imageLabel(),
                      Qt::LeftButton);
    ASSERT_TRUE(window->page(PageId::ProductSearch).isVisible());
    auto* grid = at<DBGrid>(*window, PageId::ProductSearch, "DBGrid11");
    ASSERT_EQ(grid->rowModel()->text(1, 0), u"123"_s);
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(window->page(PageId::Product).isVisible());
    EXPECT_EQ(productBox("DBEdit1")->text(), u"123"_s);
    EXPECT_EQ(suggestion(), u"-2"_s);

    // Deleting asks; answered No, the product stays.
    {
        QTimer no;
        no.setInterval(20);
        QStringList asked;
        QObject::connect(&no, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked << box->text();
                box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click()
                                             : box->reject();
            }
        });
        no.start();
        QTest::mouseClick(bar->findChild<QToolButton*>(u"nbDelete"_s), Qt::LeftButton);
        EXPECT_EQ(asked.size(), 1);
    }
    EXPECT_EQ(storedProduct(u"123"_s, "ESTMIN"), u"10"_s);
}

TEST_F(RegistersPageTest, ATakenProductCodeIsRefusedAtPostAndTheRecordStaysToBeCorrected) {
    addProduct(u"10"_s, u"1"_s, u"1"_s, u"0"_s);
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Produtos");
    navigator(PageId::Product, "DBNavigator4", "nbInsert");
    DBEdit* code = productBox("DBEdit1");
    QTest::mouseClick(code, Qt::LeftButton);
    QTest::keyClicks(code, u"10"_s);
    tab();
    {
        MessageBoxReader boxes;
        navigator(PageId::Product, "DBNavigator4", "nbPost");
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.first(),
                  u"Já existe um produto com o código \"10\". Informe outro código ou cancele."_s);
    }
    ASSERT_NO_FATAL_FAILURE(reactivate());
    EXPECT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Insert);
    EXPECT_EQ(code->text(), u"10"_s);

    QTest::mouseClick(code, Qt::LeftButton);
    QTest::keyClicks(code, u"1"_s);
    navigator(PageId::Product, "DBNavigator4", "nbPost");
    EXPECT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Browse);
    EXPECT_EQ(storedProduct(u"101"_s, "ESTMAX"), u"1"_s);
    EXPECT_EQ(data().ADOTable_PRO075.recordCount(), 2);
}

TEST_F(RegistersPageTest, ItemDataIsPostedWithTheProductFollowsItAndAWrongNcmIsRefused) {
    addProduct(u"10"_s, u"1"_s, u"1"_s, u"0"_s);
    addProduct(u"20"_s, u"1"_s, u"1"_s, u"0"_s);
    writeItemFiscalData(data().db(), u"20"_s, {u"04"_s, u"94036000"_s, u"1300100"_s});
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Produtos");
    auto* type = at<QComboBox>(*window, PageId::Product, "ComboBox_TipoItem");
    auto* ncm = at<QLineEdit>(*window, PageId::Product, "Edit_NCM");
    auto* cest = at<QLineEdit>(*window, PageId::Product, "Edit_CEST");
    Table& products = data().ADOTable_PRO075;
    products.first();
    EXPECT_EQ(type->currentText(), u"00 – Mercadoria para Revenda"_s);
    EXPECT_EQ(ncm->text(), QString());

    // Typing in a box starts the product's edit; a wrong NCM stops the post.
    QTest::keyClicks(ncm, u"8471.30"_s);
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    {
        MessageBoxReader boxes;
        QTest::mouseClick(at<DBNavigator>(*window, PageId::Product, "DBNavigator4")
                              ->findChild<QToolButton*>(u"nbPost"_s),
                          Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(u"NCM \"8471.30\" inválido"_s))
            << boxes.texts[0].toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(reactivate());
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    EXPECT_EQ(readItemFiscalData(data().db(), u"10"_s), ItemFiscalData());

    QTest::keyClicks(ncm, u".12"_s);
    type->setCurrentIndex(7);
    emit type->activated(7);
    navigator(PageId::Product, "DBNavigator4", "nbPost");
    EXPECT_EQ(readItemFiscalData(data().db(), u"10"_s),
              (ItemFiscalData{u"07"_s, u"84713012"_s, {}}));

    // The boxes follow the product shown.
    navigator(PageId::Product, "DBNavigator4", "nbNext");
    EXPECT_EQ(type->currentText(), u"04 – Produto Acabado"_s);
    EXPECT_EQ(cest->text(), u"1300100"_s);
    navigator(PageId::Product, "DBNavigator4", "nbPrior");
    EXPECT_EQ(ncm->text(), u"84713012"_s);

    // A new code takes the data along; none is left under the old one.
    DBEdit* code = productBox("DBEdit1");
    QTest::mouseClick(code, Qt::LeftButton);
    code->selectAll();
    QTest::keyClicks(code, u"11"_s);
    navigator(PageId::Product, "DBNavigator4", "nbPost");
    EXPECT_EQ(readItemFiscalData(data().db(), u"11"_s).ncm, u"84713012"_s);
    EXPECT_EQ(stored(u"select * from PRO076 where CODPRO = '10'"_s, "CODPRO"), u"-"_s);
}

TEST_F(RegistersPageTest, CompanyRecordIsCreatedByTypingAndItsStateStoredInUpperCase) {
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Emp");
    ASSERT_TRUE(window->page(PageId::Company).isVisible());
    auto* state = at<DBComboBox>(*window, PageId::Company, "DBComboBox1");
    ASSERT_EQ(state->count(), 27);
    EXPECT_EQ(state->itemText(0), u"AC"_s);
    EXPECT_EQ(state->itemText(26), u"TO"_s);
    auto* bar = at<DBNavigator>(*window, PageId::Company, "DBNavigator1");
    EXPECT_EQ(
        bar->visibleButtons(),
        (QList<DBNavigator::Button>{DBNavigator::Button::Edit, DBNavigator::Button::Post,
                                    DBNavigator::Button::Cancel, DBNavigator::Button::Refresh}));

    // The edit button on an empty table starts the company record.
    navigator(PageId::Company, "DBNavigator1", "nbEdit");
    EXPECT_EQ(data().ADOTable_Emp001.state(), DataSet::State::Insert);
    navigator(PageId::Company, "DBNavigator1", "nbCancel");
    EXPECT_EQ(data().ADOTable_Emp001.state(), DataSet::State::Browse);

    auto* name = at<DBEdit>(*window, PageId::Company, "DBEdit_EMP001_NOMEMP");
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, u"Loja"_s);
    EXPECT_EQ(data().ADOTable_Emp001.state(), DataSet::State::Insert);
    QTest::mouseClick(state, Qt::LeftButton);
    QTest::keyClick(state, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(state, u"sp"_s);
    EXPECT_EQ(state->text(), u"SP"_s);
    navigator(PageId::Company, "DBNavigator1", "nbPost");
    EXPECT_EQ(stored(u"select * from EMP001"_s, "NOMEMP"), u"Loja"_s);
    EXPECT_EQ(stored(u"select * from EMP001"_s, "SIGUFS"), u"SP"_s);

    // A code not in the list is taken too, in upper case.
    QTest::mouseClick(state, Qt::LeftButton);
    QTest::keyClick(state, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(state, u"xy"_s);
    navigator(PageId::Company, "DBNavigator1", "nbPost");
    EXPECT_EQ(stored(u"select * from EMP001"_s, "SIGUFS"), u"XY"_s);
}

TEST_F(RegistersPageTest, CompanyFiscalDataIsPostedWithTheRecordAndAWrongCodeIsRefused) {
    Table& company = data().ADOTable_Emp001;
    company.open();
    company.append();
    company.fieldByName(u"CNPCPF"_s).setText(u"12345678000190"_s);
    company.fieldByName(u"SIGUFS"_s).setText(u"SP"_s);
    company.post();
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Emp");
    auto* registration = at<QLineEdit>(*window, PageId::Company, "Edit_INSEST");
    auto* municipality = at<QLineEdit>(*window, PageId::Company, "Edit_CODMUN");
    auto* profile = at<QComboBox>(*window, PageId::Company, "ComboBox_PERFIS");
    auto* activity = at<QComboBox>(*window, PageId::Company, "ComboBox_ATIVID");
    EXPECT_EQ(activity->currentText(), u"1 – Outros"_s);

    QTest::keyClicks(registration, u"110.042.490.114"_s);
    QTest::keyClicks(municipality, u"355030"_s);
    EXPECT_EQ(company.state(), DataSet::State::Edit);
    {
        MessageBoxReader boxes;
        QTest::mouseClick(at<DBNavigator>(*window, PageId::Company, "DBNavigator1")
                              ->findChild<QToolButton*>(u"nbPost"_s),
                          Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(u"Código do município \"355030\" inválido"_s))
            << boxes.texts[0].toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(reactivate());
    EXPECT_EQ(company.state(), DataSet::State::Edit);
    EXPECT_EQ(stored(u"select * from EMP002"_s, "CODMUN"), u"-"_s);

    QTest::keyClicks(municipality, u"8"_s);
    profile->setCurrentIndex(1);
    emit profile->activated(1);
    navigator(PageId::Company, "DBNavigator1", "nbPost");
    EXPECT_EQ(readCompanyFiscalData(data().db(), u"12345678000190"_s),
              (CompanyFiscalData{u"110042490114"_s, u"3550308"_s, u"SP"_s, u"B"_s, u"1"_s}));
}

TEST_F(RegistersPageTest, GroupsAreTypedInTheGridAndATakenNameIsRefusedPlainly) {
    Table& groups = data().ADOTable_GRU075;
    groups.append();
    groups.field(0).setText(u"Ferragens"_s);
    groups.post();
    ASSERT_NO_FATAL_FAILURE(show());
    clickMenu("I_Grupos");
    auto* grid = at<DBGrid>(*window, PageId::Groups, "DBGrid8");
    ASSERT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->columnTitle(0), u"Grupos de Estoques"_s);
    grid->setFocus();

    // The Insert key adds a row; typing opens the cell; Return ends the cell.
    const auto typeNewRow = [&](const QString& name) {
        QTest::keyClick(grid, Qt::Key_Insert);
        ASSERT_EQ(groups.state(), DataSet::State::Insert);
        QTest::keyClick(grid, name.at(0).toLatin1());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        QTest::keyClicks(editor, name.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    };
    // Leaving the row writes it.
    const auto leaveRow = [&] {
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::qWait(50);
    };

    ASSERT_NO_FATAL_FAILURE(typeNewRow(u"Tintas"_s));
    leaveRow();
    EXPECT_EQ(groups.state(), DataSet::State::Browse);
    EXPECT_EQ(stored(u"select * from GRU075 where GRUEST = 'Tintas'"_s, "GRUEST"), u"Tintas"_s);

    {
        MessageBoxReader boxes;
        ASSERT_NO_FATAL_FAILURE(typeNewRow(u"Tintas"_s));
        leaveRow();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.first(), u"Já existe um grupo de estoque chamado \"Tintas\". Informe "
                                       "outro nome ou cancele."_s);
    }
    ASSERT_NO_FATAL_FAILURE(reactivate());
    EXPECT_EQ(groups.state(), DataSet::State::Insert);

    // Still usable: the name is corrected in place and the row written.
    grid->setFocus();
    QTest::keyClick(grid, 'V');
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, u"Vernizes"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    leaveRow();
    EXPECT_EQ(groups.state(), DataSet::State::Browse);
    EXPECT_EQ(stored(u"select * from GRU075 where GRUEST = 'Vernizes'"_s, "GRUEST"), u"Vernizes"_s);
    EXPECT_EQ(grid->rowCountShown(), 3);
}

} // namespace
