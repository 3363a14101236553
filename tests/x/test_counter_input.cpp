// The count page and the menu with real X input: a scanner types into
// whatever has the focus, and a keyboard user walks the menu's cards.

#include "app/ui/main_window.h"
#include "data/core/app_data.h"
#include "data/core/query.h"
#include "data/ui/image_button.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

void xdotool(const QStringList& args) {
    QProcess process;
    process.start(u"xdotool"_s, args);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool did not start";
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QTest::qWait(200);
}

void click(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

void keys(const QStringList& names) {
    xdotool(QStringList{u"key"_s, u"--delay"_s, u"60"_s} + names);
}

class CounterInputTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(u"7891234500021"_s);
        products.fieldByName(u"DESPRO"_s).setText(u"Parafuso"_s);
        // Below its minimum: the menu shows the alerts link.
        products.fieldByName(u"ESTMIN"_s).setText(u"5"_s);
        products.fieldByName(u"ESTATU"_s).setText(u"1"_s);
        products.post();
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(300);
    }
    QWidget* focused() { return QApplication::focusWidget(); }
};

} // namespace

TEST_F(CounterInputTest, CountingFocusTakesScansStraightIntoTheReadingBox) {
    click(at<ImageButton>(*window, PageId::Menu, "I_Cont")->imageLabel());
    ASSERT_EQ(focused(), at<QLineEdit>(*window, PageId::Count, "Edit_Leitura"));
    // Two scans, as a scanner types them: nothing clicked before.
    for (int i = 0; i < 2; ++i) {
        xdotool({u"type"_s, u"--delay"_s, u"15"_s, u"7891234500021"_s});
        keys({u"Return"_s});
    }
    QTest::qWait(300);
    EXPECT_EQ(stored(u"select CODPRO, QTDCON from EST265"_s), u"7891234500021|2"_s)
        << at<QLabel>(*window, PageId::Count, "Label_Leitura")->text().toStdString() << " / "
        << at<QLineEdit>(*window, PageId::Count, "Edit_Leitura")->text().toStdString();
    EXPECT_EQ(focused(), at<QLineEdit>(*window, PageId::Count, "Edit_Leitura"));
}

TEST_F(CounterInputTest, MenuCardsFollowTheArrowsAndTabReachesTheAlerts) {
    auto* alerts = at<QLabel>(*window, PageId::Menu, "Label_Alertas");
    ASSERT_TRUE(alerts->isVisible());
    auto card = [&](const char* name) { return at<ImageButton>(*window, PageId::Menu, name); };
    card("I_Emp")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), card("I_Emp"));
    // Four cards to a row: Right, Down, Left, Up.
    const struct {
        const char* key;
        const char* lands;
    } walk[] = {{"Right", "I_Grupos"}, {"Down", "I_Cons"}, {"Left", "I_Cont"},
                {"Up", "I_Emp"},       {"Down", "I_Cont"}, {"Down", "Image24"}};
    for (const auto& step : walk) {
        keys({QString::fromLatin1(step.key)});
        EXPECT_EQ(focused(), card(step.lands)) << step.key << " to " << step.lands;
    }
    // Below the last row: the alerts; Enter opens them.
    keys({u"Down"_s});
    EXPECT_EQ(focused(), alerts);
    card("Image4")->setFocus(Qt::TabFocusReason);
    keys({u"Tab"_s});
    EXPECT_EQ(focused(), alerts);
    keys({u"Return"_s});
    auto* dialog = window->findChild<QDialog*>(u"Form_Alertas"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}
