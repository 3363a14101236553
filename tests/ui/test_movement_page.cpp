#include "app/ui/main_window.h"
#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/value_text.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "data/ui/db_grid.h"
#include "data/ui/db_navigator.h"
#include "movements/ui/movement_page.h"
#include "movements/ui/recalc_page.h"
#include "window_helpers.h"

#include <QApplication>
#include <QCalendarWidget>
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

/// The movement page's controls, found by name.
struct MovementControls {
    explicit MovementControls(QWidget* page)
        : DBEdit_CodPRO_MOV(findIn<DBEdit>(page, "DBEdit_CodPRO_MOV"))
        , DBNavigator2(findIn<DBNavigator>(page, "DBNavigator2"))
        , DBEdit_SEQMOV(findIn<DBEdit>(page, "DBEdit_SEQMOV"))
        , DBEdit_DATMOV(findIn<DBEdit>(page, "DBEdit_DATMOV"))
        , MonthCalendar_TES310_datmov(findIn<QCalendarWidget>(page, "MonthCalendar_TES310_datmov"))
        , DBComboBox_EndSai(findIn<DBComboBox>(page, "DBComboBox_EndSai"))
        , DBComboBox_Mov(findIn<DBComboBox>(page, "DBComboBox_Mov"))
        , DBEdit_QTDMOV(findIn<DBEdit>(page, "DBEdit_QTDMOV"))
        , DBEdit_VLRMOV(findIn<DBEdit>(page, "DBEdit_VLRMOV"))
        , DBEdit15(findIn<DBEdit>(page, "DBEdit15"))
        , DBEdit_SALATU(findIn<DBEdit>(page, "DBEdit_SALATU"))
        , DBEdit_PREMED(findIn<DBEdit>(page, "DBEdit_PREMED")) {}

    DBEdit* DBEdit_CodPRO_MOV;
    DBNavigator* DBNavigator2;
    DBEdit* DBEdit_SEQMOV;
    DBEdit* DBEdit_DATMOV;
    QCalendarWidget* MonthCalendar_TES310_datmov;
    DBComboBox* DBComboBox_EndSai;
    DBComboBox* DBComboBox_Mov;
    DBEdit* DBEdit_QTDMOV;
    DBEdit* DBEdit_VLRMOV;
    DBEdit* DBEdit15;
    DBEdit* DBEdit_SALATU;
    DBEdit* DBEdit_PREMED;
};

/// Reads and accepts every message box that opens while it lives.
class MessageBoxReader {
public:
    MessageBoxReader() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                captions.append(box->windowTitle());
                box->accept();
            }
        });
        m_timer.start();
    }
    QStringList texts;
    QStringList captions;

private:
    QTimer m_timer;
};

class MovementPageTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        // The tables are open at start; the menu's return closes this one.
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(u"P1"_s);
        products.fieldByName(u"PRECUS"_s).setText(u"3"_s);
        products.fieldByName(u"ESTATU"_s).setText(u"0"_s);
        products.post();
        ASSERT_NO_FATAL_FAILURE(showWindow());
        page = std::make_unique<MovementControls>(&window->page(PageId::Movement));
    }

    /// Opens the movement page from the menu and starts a new movement of P1
    /// with the navigator bar, leaving the focus in the sequence box.
    void startMovement() {
        QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, "I_Mov")->imageLabel(),
                          Qt::LeftButton);
        navigator("nbInsert");
        ASSERT_EQ(data().ADOTable_EST250.state(), DataSet::State::Insert);
        QTest::mouseClick(page->DBEdit_CodPRO_MOV, Qt::LeftButton);
        QTest::keyClicks(page->DBEdit_CodPRO_MOV, u"P1"_s);
        tab();
        ASSERT_EQ(window->focusWidget(), page->DBEdit_SEQMOV);
    }

    /// From the sequence box to the quantity box, typing the direction and type
    /// over what the boxes propose.
    void tabToQuantity(const QString& direction, const QString& type = {}) {
        tab(); // date
        tab(); // direction: the calendar is for the mouse
        ASSERT_EQ(window->focusWidget(), page->DBComboBox_EndSai);
        retype(direction);
        tab();
        ASSERT_EQ(window->focusWidget(), page->DBComboBox_Mov);
        if (!type.isEmpty())
            retype(type);
        tab();
        ASSERT_EQ(window->focusWidget(), page->DBEdit_QTDMOV);
    }

    void tab() { QTest::keyClick(window->focusWidget(), Qt::Key_Tab); }
    /// After a message box no window is active here, as no desktop gives the
    /// focus back by itself.
    void reactivate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    /// Selects what the box holds and types over it, accents included.
    void retype(const QString& text) {
        QWidget* box = window->focusWidget();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(box, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), {});
        }
    }
    void navigator(const char* name) {
        auto* button = page->DBNavigator2->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    /// A column of the row of `table` with CODPRO P1, read afresh; "-" when none.
    QString stored(const char* table, const char* column) {
        Query q(data().db());
        q.setSql({u"select * from %1 where CODPRO = 'P1'"_s.arg(QLatin1String(table))});
        q.open();
        return q.isEmpty() ? u"-"_s : q.fieldByName(QLatin1String(column)).text();
    }
    qsizetype storedMovements() {
        Query q(data().db());
        q.setSql({u"select * from EST250"_s});
        q.open();
        return q.recordCount();
    }
    QString today() { return formatDate(QDate::currentDate(), data().regional()); }

    std::unique_ptr<MovementControls> page;
};

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

TEST_F(MovementPageTest, EntryTypedThroughThePageIsCancelledWithoutTraceOrPostedWithItsWrites) {
    // Entry of 10 valued 50, first as the boxes propose it, then with a cancel
    // and again with a post.
    const auto typeEntry = [this] {
        ASSERT_NO_FATAL_FAILURE(startMovement());
        EXPECT_EQ(text(page->DBEdit_SEQMOV->text()), "0");
        tab();
        EXPECT_EQ(page->DBEdit_DATMOV->text(), today());
        tab();
        EXPECT_EQ(text(page->DBComboBox_EndSai->text()), "Saída");
        retype(u"Entrada"_s);
        tab();
        EXPECT_EQ(text(page->DBComboBox_Mov->text()), "Movimento");
        tab();
        QTest::keyClicks(page->DBEdit_QTDMOV, u"10"_s);
        tab();
        QTest::keyClicks(page->DBEdit_VLRMOV, u"50"_s);
        tab();
        EXPECT_EQ(window->focusWidget(), page->DBEdit15);
        EXPECT_EQ(text(page->DBEdit_SEQMOV->text()), "1");
        EXPECT_EQ(text(page->DBEdit_SALATU->text()), "10");
        EXPECT_EQ(text(page->DBEdit_PREMED->text()), "5");
    };

    ASSERT_NO_FATAL_FAILURE(typeEntry());
    EXPECT_EQ(text(stored("EST200", "ULTSEQ")), "-"); // stored with the movement
    navigator("nbCancel");
    EXPECT_EQ(data().ADOTable_EST250.state(), DataSet::State::Browse);
    EXPECT_EQ(storedMovements(), 0);
    EXPECT_EQ(text(stored("EST200", "ULTSEQ")), "-");
    EXPECT_EQ(text(stored("PRO075", "ESTATU")), "0");
    EXPECT_EQ(text(stored("PRO075", "PRECUS")), "3");

    ASSERT_NO_FATAL_FAILURE(typeEntry());
    navigator("nbPost");
    // Posted, and the next movement started.
    EXPECT_EQ(data().ADOTable_EST250.state(), DataSet::State::Insert);
    EXPECT_EQ(window->focusWidget(), page->DBEdit_CodPRO_MOV);
    EXPECT_EQ(storedMovements(), 1);
    const std::pair<const char*, QString> expected[] = {
        {"SEQMOV", u"1"_s},         {"DATMOV", today()}, {"ENTSAI", u"Entrada"_s},
        {"TIPMOV", u"Movimento"_s}, {"QTDMOV", u"10"_s}, {"VLRMOV", u"50"_s},
        {"ESTATU", u"10"_s},        {"PREMED", u"5"_s}};
    for (const auto& [column, value] : expected)
        EXPECT_EQ(stored("EST250", column), value) << column;
    EXPECT_EQ(text(stored("EST200", "ULTSEQ")), "1");
    EXPECT_EQ(text(stored("PRO075", "ESTATU")), "10");
    EXPECT_EQ(text(stored("PRO075", "PRECUS")), "5");
}

TEST_F(MovementPageTest, ConversionErrorsAreShownOnceAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(startMovement());
    ASSERT_NO_FATAL_FAILURE(tabToQuantity(u"Entrada"_s));
    {
        // A quantity the field does not take keeps the focus in its box.
        MessageBoxReader boxes;
        QTest::keyClicks(page->DBEdit_QTDMOV, u"1x"_s);
        tab();
        EXPECT_EQ(text(boxes.texts.join(u'|')),
                  "Número inválido em \"Quantidade\" ('1x' is not a valid floating point value).");
        EXPECT_EQ(text(boxes.captions.join(u'|')), "ORVELA - Controle de Estoque");
        EXPECT_EQ(window->focusWidget(), page->DBEdit_QTDMOV);
    }
    EXPECT_EQ(text(page->DBEdit_SEQMOV->text()), "0");
    EXPECT_TRUE(page->DBEdit_SALATU->text().isEmpty());
    ASSERT_NO_FATAL_FAILURE(reactivate());

    // An empty value stops the computation itself. Leaving the value box for
    // the navigator bar is one focus change: one box, however the focus comes
    // back after it, and the post it was heading for does not run.
    retype(u"10"_s);
    tab();
    ASSERT_EQ(window->focusWidget(), page->DBEdit_VLRMOV);
    {
        MessageBoxReader boxes;
        navigator("nbPost");
        // Not asserted: a second run would take the focus again.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get(), 1000);
        QTest::qWait(50);
        EXPECT_EQ(text(boxes.texts.join(u'|')), "Informe um número em \"Valor da Movimentação\" "
                                                "('' is not a valid floating point value).");
    }
    EXPECT_EQ(data().ADOTable_EST250.state(), DataSet::State::Insert);
    EXPECT_EQ(text(page->DBEdit_SEQMOV->text()), "0");
    EXPECT_TRUE(page->DBEdit_SALATU->text().isEmpty());
    EXPECT_TRUE(page->DBEdit_PREMED->text().isEmpty());
    EXPECT_EQ(storedMovements(), 0);
    EXPECT_EQ(text(stored("EST200", "ULTSEQ")), "-");
    EXPECT_EQ(text(stored("PRO075", "ESTATU")), "0");

    // Entering the bar again is a new focus change: the value now given, it computes.
    QTest::mouseClick(page->DBEdit_VLRMOV, Qt::LeftButton);
    QTest::keyClicks(page->DBEdit_VLRMOV, u"50"_s);
    navigator("nbPost");
    EXPECT_EQ(text(stored("EST250", "ESTATU")), "10");
    EXPECT_EQ(text(stored("EST200", "ULTSEQ")), "1");
}

TEST_F(MovementPageTest, LowerCaseWordsAreCapitalisedAndAnAdjustmentEmptiesTheValue) {
    ASSERT_NO_FATAL_FAILURE(startMovement());
    ASSERT_NO_FATAL_FAILURE(tabToQuantity(u"saída"_s, u"acerto"_s));
    EXPECT_EQ(text(page->DBComboBox_EndSai->text()), "Saída");
    EXPECT_EQ(text(data().ADOTable_EST250.fieldByName(u"ENTSAI"_s).text()), "Saída");
    EXPECT_EQ(text(data().ADOTable_EST250.fieldByName(u"TIPMOV"_s).text()), "Acerto");
    EXPECT_EQ(text(page->DBEdit_VLRMOV->text()), "0");
}

TEST_F(MovementPageTest, ClicksGiveTheSequenceAndDateAndTheCalendarFollowsTheDate) {
    QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, "I_Mov")->imageLabel(),
                      Qt::LeftButton);
    navigator("nbInsert");
    QTest::mouseClick(page->DBEdit_QTDMOV, Qt::LeftButton);
    EXPECT_EQ(text(page->DBEdit_SEQMOV->text()), "0");
    QTest::mouseClick(page->DBEdit_DATMOV, Qt::LeftButton);
    EXPECT_EQ(page->DBEdit_DATMOV->text(), today());

    const Regional& regional = data().regional();
    retype(formatDate(QDate(2024, 3, 15), regional));
    tab();
    EXPECT_EQ(page->MonthCalendar_TES310_datmov->selectedDate(), QDate(2024, 3, 15));

    emit page->MonthCalendar_TES310_datmov->clicked(QDate(2024, 4, 2));
    const QString picked = formatDate(QDate(2024, 4, 2), regional);
    EXPECT_EQ(data().ADOTable_EST250.fieldByName(u"DATMOV"_s).text(), picked);
    EXPECT_EQ(page->DBEdit_DATMOV->text(), picked);
    EXPECT_EQ(window->focusWidget(), page->DBEdit_DATMOV);
}

TEST_F(MovementPageTest, PassingThroughTheBoxesWithoutAMovementWritesNothing) {
    MessageBoxReader boxes;
    QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, "I_Mov")->imageLabel(),
                      Qt::LeftButton);
    QTest::mouseClick(page->DBEdit_SEQMOV, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        tab();
    QTest::mouseClick(page->DBEdit_QTDMOV, Qt::LeftButton);
    EXPECT_EQ(data().ADOTable_EST250.state(), DataSet::State::Browse);
    EXPECT_TRUE(page->DBEdit_SEQMOV->text().isEmpty());
    EXPECT_TRUE(page->DBEdit_DATMOV->text().isEmpty());
    EXPECT_TRUE(page->DBComboBox_EndSai->text().isEmpty());
    EXPECT_EQ(storedMovements(), 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << text(boxes.texts.join(u'\n'));
}

TEST_F(MovementPageTest, RecalculationPanelRepairsTheWorkedHistory) {
    // As the posting stored them: the last exit has average 0.
    struct Row {
        const char *direction, *type, *quantity, *value, *balance, *average;
    };
    const Row history[] = {
        {"Entrada", "Movimento", "10", "50", "10", "5"},
        {"Entrada", "Movimento", "10", "70", "20", "6"},
        {"Saída", "Movimento", "5", "40", "15", "6"},
        {"Entrada", "Acerto", "5", "30", "20", "6"},
        {"Saída", "Movimento", "20", "200", "0", "6"},
        {"Saída", "Movimento", "2", "20", "-2", "0"},
    };
    Table& movements = data().ADOTable_EST250;
    int sequence = 1;
    for (const Row& row : history) {
        movements.append();
        const std::pair<const char*, QString> fields[] = {
            {"CODPRO", u"P1"_s},
            {"SEQMOV", QString::number(sequence++)},
            {"ENTSAI", QString::fromUtf8(row.direction)},
            {"TIPMOV", QLatin1String(row.type)},
            {"QTDMOV", QLatin1String(row.quantity)},
            {"VLRMOV", QLatin1String(row.value)},
            {"ESTATU", QLatin1String(row.balance)},
            {"PREMED", QLatin1String(row.average)}};
        for (const auto& [name, value] : fields)
            movements.fieldByName(QLatin1String(name)).setText(value);
        movements.post();
    }

    QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, "Image24")->imageLabel(),
                      Qt::LeftButton);
    auto* code = at<QLineEdit>(*window, PageId::Recalculation, "Edit_codpro");
    auto* grid = at<DBGrid>(*window, PageId::Recalculation, "DBGrid7");
    QTest::mouseClick(code, Qt::LeftButton);
    QTest::keyClicks(code, u"P1"_s);
    QTest::mouseClick(at<PanelButton>(*window, PageId::Recalculation, "Panel31")->label(),
                      Qt::LeftButton);

    QStringList balances, averages;
    Query& result = data().ADOQuery_PES_PRO;
    for (result.first(); !result.eof(); result.next()) {
        balances << result.fieldByName(u"ESTATU"_s).text();
        averages << result.fieldByName(u"PREMED"_s).text();
    }
    EXPECT_EQ(balances.join(u' '), u"10 20 15 20 0 -2"_s);
    EXPECT_EQ(averages.join(u' '), u"5 6 6 6 6 6"_s);
    EXPECT_EQ(text(stored("PRO075", "ESTATU")), "-2");
    EXPECT_EQ(text(grid->columnTitle(6)), "Preço Médio");
    EXPECT_EQ(grid->columnWidth(6), 150);
}
