// Typing over a selection with real X input (xdotool through Xvfb and a
// window manager): select all and type replaces the text, select all and
// Delete empties it, in the boxes of a stored record.

#include "app/ui/main_window.h"
#include "data/core/app_data.h"
#include "data/core/query.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/image_button.h"
#include "widgets/ui/routing.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

/// Runs xdotool with `args`, the event loop turning meanwhile; then lets the
/// window take what the server delivered.
void xdotool(const QStringList& args) {
    QProcess process;
    process.start(u"xdotool"_s, args);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool did not start";
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QTest::qWait(150);
}

/// A real click in the middle of `widget`.
void click(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

void keys(const QStringList& names) {
    xdotool(QStringList{u"key"_s, u"--delay"_s, u"40"_s} + names);
}

void type(const QString& text) {
    xdotool({u"type"_s, u"--delay"_s, u"40"_s, text});
}

class RealInputTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(u"P1"_s);
        products.fieldByName(u"DESPRO"_s).setText(u"Parafuso"_s);
        products.fieldByName(u"LOCEST"_s).setText(u"BE0102"_s);
        // Every number given: passing through the code box puts no default
        // in, so the record stays in browse state until a key is typed.
        for (const char* number : {"PRECUS", "PREVEN", "ESTMIN", "ESTMAX", "ESTATU"})
            products.fieldByName(QLatin1String(number)).setText(u"1"_s);
        products.post();
        window->resize(1200, 900);
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(300);
    }

    /// A column of the first stored row of `sql`, read afresh.
    QString stored(const QString& sql, const char* column) {
        Query q(data().db());
        q.setSql({sql});
        q.open();
        return q.isEmpty() ? u"-"_s : q.fieldByName(QLatin1String(column)).text();
    }
};

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

TEST_F(RealInputTest, ProductBoxesAreTypedOverAndPostedWithCtrlS) {
    openPage(*window, PageId::Product);
    auto* location = at<DBEdit>(*window, PageId::Product, "DBEdit2");
    auto* description = at<DBEdit>(*window, PageId::Product, "DBEdit_DESPRO");
    ASSERT_EQ(text(location->text()), "BE0102");
    ASSERT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Browse);

    click(location);
    ASSERT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Browse);
    keys({u"ctrl+a"_s});
    type(u"BE0103"_s);
    EXPECT_EQ(text(location->text()), "BE0103");

    // Select all and Delete empties the box; what is typed next stands alone.
    click(description);
    keys({u"ctrl+a"_s, u"Delete"_s});
    EXPECT_EQ(text(description->text()), "");
    type(u"Porca"_s);
    keys({u"ctrl+s"_s});

    EXPECT_EQ(data().ADOTable_PRO075.state(), DataSet::State::Browse);
    const QString product = u"select * from PRO075 where CODPRO = 'P1'"_s;
    EXPECT_EQ(text(stored(product, "LOCEST")), "BE0103");
    EXPECT_EQ(text(stored(product, "DESPRO")), "Porca");
}

TEST_F(RealInputTest, MovementBoxesAndComboAreTypedOver) {
    Table& movements = data().ADOTable_EST250;
    movements.append();
    movements.fieldByName(u"CODPRO"_s).setText(u"P1"_s);
    movements.fieldByName(u"SEQMOV"_s).setText(u"1"_s);
    movements.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
    movements.fieldByName(u"TIPMOV"_s).setText(u"Movimento"_s);
    movements.fieldByName(u"QTDMOV"_s).setText(u"1"_s);
    movements.fieldByName(u"DOCORI"_s).setText(u"NF100"_s);
    movements.post();

    openPage(*window, PageId::Movement);
    auto* document = at<DBEdit>(*window, PageId::Movement, "DBEdit15");
    auto* type_ = at<DBComboBox>(*window, PageId::Movement, "DBComboBox_Mov");
    ASSERT_EQ(text(document->text()), "NF100");

    // Each box on a stored record in browse state, where the first key
    // starts the edit. Posted here, not through the bar: what is checked is
    // what the boxes hand over.
    ASSERT_EQ(movements.state(), DataSet::State::Browse);
    click(type_);
    keys({u"ctrl+a"_s});
    type(u"Acerto"_s);
    EXPECT_EQ(text(type_->text()), "Acerto");
    ASSERT_TRUE(movements.isEditing());
    movements.post();

    click(document);
    keys({u"ctrl+a"_s});
    type(u"NF200"_s);
    EXPECT_EQ(text(document->text()), "NF200");
    ASSERT_TRUE(movements.isEditing());
    movements.post();
    const QString movement = u"select * from EST250 where CODPRO = 'P1'"_s;
    EXPECT_EQ(text(stored(movement, "DOCORI")), "NF200");
    EXPECT_EQ(text(stored(movement, "TIPMOV")), "Acerto");
}

// A scanner types into whatever has the focus: on the count page, the
// reading box from the start.
TEST_F(RealInputTest, ScansGoStraightIntoTheCountPagesReadingBox) {
    Table& products = data().ADOTable_PRO075;
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"7891234500021"_s);
    products.post();
    click(at<ImageButton>(*window, PageId::Menu, "I_Cont")->imageLabel());
    auto* reading = at<QLineEdit>(*window, PageId::Count, "Edit_Leitura");
    ASSERT_EQ(QApplication::focusWidget(), reading);
    for (int i = 0; i < 2; ++i) {
        type(u"7891234500021"_s);
        keys({u"Return"_s});
    }
    QTest::qWait(300);
    EXPECT_EQ(text(stored(u"select * from EST265"_s, "QTDCON")), "2");
    EXPECT_EQ(QApplication::focusWidget(), reading);
}

TEST_F(RealInputTest, MenuCardsFollowTheArrowsAndTabReachesTheAlerts) {
    Table& products = data().ADOTable_PRO075;
    products.edit();
    products.fieldByName(u"ESTMIN"_s).setText(u"5"_s); // below it: the alerts link shows
    products.post();
    QTest::qWait(100);
    auto* alerts = at<QLabel>(*window, PageId::Menu, "Label_Alertas");
    ASSERT_TRUE(alerts->isVisible());
    auto card = [&](const char* name) { return at<ImageButton>(*window, PageId::Menu, name); };
    card("I_Emp")->setFocus(Qt::TabFocusReason);
    // Four cards to a row; below the last row, the alerts.
    const struct {
        const char* key;
        const char* lands;
    } walk[] = {{"Right", "I_Grupos"}, {"Down", "I_Cons"}, {"Left", "I_Cont"},
                {"Up", "I_Emp"},       {"Down", "I_Cont"}, {"Down", "Image24"}};
    for (const auto& step : walk) {
        keys({QString::fromLatin1(step.key)});
        EXPECT_EQ(QApplication::focusWidget(), card(step.lands)) << step.key << " " << step.lands;
    }
    keys({u"Down"_s});
    EXPECT_EQ(QApplication::focusWidget(), alerts);
    card("Image4")->setFocus(Qt::TabFocusReason);
    keys({u"Tab"_s});
    EXPECT_EQ(QApplication::focusWidget(), alerts);
    keys({u"Return"_s});
    auto* dialog = window->findChild<QDialog*>(u"Form_Alertas"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
