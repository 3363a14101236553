// Counting with a barcode scanner on the count page: the scanner types the
// code and an Enter, reading after reading, and nothing may block, merge or
// lose a reading.

#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/query.h"
#include "data/ui/db_grid.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

const QString kScrew = u"7891234567895"_s;

class CountScannerTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        addProduct(kScrew, u"Parafuso sextavado 10mm"_s);
        addProduct(u"P2"_s, u"Porca 10mm"_s);
        ASSERT_NO_FATAL_FAILURE(showWindow());
        QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, "I_Cont")->imageLabel(),
                          Qt::LeftButton);
        scanner = at<QLineEdit>(*window, PageId::Count, "Edit_Leitura");
        perReading = at<QLineEdit>(*window, PageId::Count, "Edit_QtdLeitura");
        last = at<QLabel>(*window, PageId::Count, "Label_Leitura");
        undo = at<QPushButton>(*window, PageId::Count, "Button_DesfazerLeitura");
        scanner->setFocus();
    }

    void addProduct(const QString& code, const QString& description) {
        Table& products = window->data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"DESPRO"_s).setText(description);
        products.fieldByName(u"ESTATU"_s).setText(u"42"_s); // the balance no one may see
        products.post();
    }

    /// What a scanner does: the code's keys, then Enter.
    void scan(const QString& code) {
        QTest::keyClicks(scanner, code);
        QTest::keyClick(scanner, Qt::Key_Return);
    }

    std::string pool() {
        return stored(u"select CODPRO, QTDCON, CODINV from EST265 order by NUMREG"_s).toStdString();
    }

    QLineEdit* scanner = nullptr;
    QLineEdit* perReading = nullptr;
    QLabel* last = nullptr;
    QPushButton* undo = nullptr;
};

TEST_F(CountScannerTest, ReadingsAddToOneCountAndShowItsRunningTotal) {
    EXPECT_EQ(perReading->text(), u"1"_s);
    scan(kScrew);
    scan(kScrew);
    scan(kScrew);
    EXPECT_EQ(pool(), "7891234567895|3|");
    EXPECT_EQ(last->text(), u"Parafuso sextavado 10mm — 3"_s);
    EXPECT_TRUE(scanner->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), scanner);

    // A box of twelve, read once.
    perReading->setText(u"12"_s);
    scan(kScrew);
    EXPECT_EQ(pool(), "7891234567895|15|");
    EXPECT_EQ(last->text(), u"Parafuso sextavado 10mm — 15"_s);
    perReading->setText(u"0,5"_s);
    scan(u"P2"_s);
    EXPECT_EQ(pool(), "7891234567895|15| / P2|0,5|");

    // The grid follows once the readings pause, the focus staying put.
    QTest::qWait(300);
    EXPECT_EQ(at<DBGrid>(*window, PageId::Count, "DBGrid6")->model()->rowCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), scanner);
    // Blind: the balance shows nowhere on the page.
    for (const QLabel* label : window->page(PageId::Count).findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(u"42"_s)) << label->objectName().toStdString();

    // A quantity per reading that is no number stores nothing.
    perReading->setText(u"dois"_s);
    scan(kScrew);
    EXPECT_EQ(pool(), "7891234567895|15| / P2|0,5|");
    EXPECT_TRUE(last->text().startsWith(u"Quantidade por leitura inválida"_s));
}

TEST_F(CountScannerTest, UnknownCodeStoresNothingAndIsListedWithoutABox) {
    scan(u"999"_s);
    EXPECT_EQ(pool(), "");
    EXPECT_EQ(last->text(), u"Código 999 não cadastrado"_s);
    EXPECT_TRUE(last->styleSheet().contains(u"color"_s));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A code must match exactly: a prefix or another case is no product.
    scan(u"p2"_s);
    scan(u"999"_s);
    auto* list = at<QListWidget>(*window, PageId::Count, "ListBox_NaoCadastrados");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), u"999"_s);
    EXPECT_EQ(list->item(1)->text(), u"p2"_s);
    // The next reading goes through at once.
    scan(u"P2"_s);
    EXPECT_EQ(pool(), "P2|1|");
    EXPECT_TRUE(last->styleSheet().isEmpty());
}

TEST_F(CountScannerTest, UndoTakesReadingsBackDownToTheFirst) {
    // A count typed earlier stays what it was once its readings are undone.
    Table& counts = window->data().ADOTable_EST265;
    counts.append();
    counts.fieldByName(u"CODPRO"_s).setText(u"P2"_s);
    counts.fieldByName(u"QTDCON"_s).setText(u"4"_s);
    counts.post();
    EXPECT_FALSE(undo->isEnabled());
    scan(kScrew);
    scan(u"P2"_s);
    scan(kScrew);
    EXPECT_EQ(pool(), "P2|5| / 7891234567895|2|");

    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(pool(), "P2|5| / 7891234567895|1|");
    EXPECT_EQ(last->text(), u"Leitura desfeita: Parafuso sextavado 10mm — 1"_s);
    QTest::keyClick(scanner, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pool(), "P2|4| / 7891234567895|1|");
    QTest::keyClick(scanner, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pool(), "P2|4|"); // the row the first reading made is gone
    EXPECT_FALSE(undo->isEnabled());
    QTest::keyClick(scanner, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pool(), "P2|4|");
}

TEST_F(CountScannerTest, CountNamingAnInventoryIsLeftAlone) {
    Query claim(window->data().db());
    claim.setSql({u"select * from EST265 where 1 = 0"_s});
    claim.open();
    claim.append();
    claim.fieldByName(u"CODPRO"_s).setText(kScrew);
    claim.fieldByName(u"QTDCON"_s).setText(u"9"_s);
    claim.fieldByName(u"CODINV"_s).setText(u"INV1"_s);
    claim.post();
    claim.close();
    scan(kScrew);
    scan(kScrew);
    EXPECT_EQ(pool(), "7891234567895|9|INV1 / 7891234567895|2|");
    EXPECT_EQ(last->text(), u"Parafuso sextavado 10mm — 2"_s);
}

TEST_F(CountScannerTest, TwoHundredFastReadingsAreAllCountedInOrder) {
    // As fast as key events arrive: no pause, no event loop in between.
    QStringList order;
    for (int i = 0; i < 200; ++i)
        order << (i % 3 == 0 ? kScrew : (i % 3 == 1 ? u"P2"_s : u"X-%1"_s.arg(i % 2)));
    for (const QString& code : order)
        scan(code);
    EXPECT_EQ(pool(), "7891234567895|67| / P2|67|");
    EXPECT_EQ(last->text(), u"Porca 10mm — 67"_s); // the last reading
    auto* list = at<QListWidget>(*window, PageId::Count, "ListBox_NaoCadastrados");
    EXPECT_EQ(list->count(), 2); // each listed once
    // Undo walks back through them in the reverse order.
    QTest::mouseClick(undo, Qt::LeftButton);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(pool(), "7891234567895|66| / P2|66|");
}

} // namespace
