// Typing with real X input (xdotool through Xvfb and a window manager):
// select all and type replaces the text, select all and Delete empties it,
// in the boxes of a stored record; a clerk's keys on the movement page store
// only whole, computed movements and never change a stored one unasked.

#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/query.h"
#include "data/ui/db_combo_box.h"
#include "data/ui/db_edit.h"
#include "widgets/ui/routing.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

/// Runs xdotool with `args`, the event loop turning meanwhile; its exit code.
int runXdotool(const QStringList& args, QString* errors = nullptr) {
    QProcess process;
    process.start(u"xdotool"_s, args);
    if (!process.waitForStarted())
        return -1;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitCode();
}

/// Runs xdotool with `args`; then lets the window take what the server delivered.
void xdotool(const QStringList& args) {
    QString errors;
    ASSERT_EQ(runXdotool(args, &errors), 0) << errors.toStdString();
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

/// Answers each message box that opens while it lives with the next of
/// `answers` (the last one again once they run out), through the X server as
/// a user would: "Yes", "No" or "Ok" clicks that button, anything else is a
/// key pressed in the box. Keeps the boxes' texts.
class RealAnswerer {
public:
    explicit RealAnswerer(QStringList answers)
        : m_answers(std::move(answers)) {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow())
                return;
            if (box == m_answered) {
                // An answer the box did not take fails the test, not hangs it.
                if (m_since.elapsed() > 5000) {
                    texts.append(u"(sem resposta)"_s);
                    box->reject();
                }
                return;
            }
            m_answered = box;
            m_since.start();
            texts.append(box->text());
            const QString answer =
                m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.value(0);
            const std::pair<const char*, QMessageBox::StandardButton> buttons[] = {
                {"Yes", QMessageBox::Yes}, {"No", QMessageBox::No}, {"Ok", QMessageBox::Ok}};
            for (const auto& [name, which] : buttons) {
                QAbstractButton* button = box->button(which);
                if (answer != QLatin1String(name) || !button)
                    continue;
                const QPoint at = button->mapToGlobal(button->rect().center());
                QProcess::startDetached(u"xdotool"_s,
                                        {u"mousemove"_s, QString::number(at.x()),
                                         QString::number(at.y()), u"click"_s, u"1"_s});
                return;
            }
            QProcess::startDetached(u"xdotool"_s, {u"key"_s, answer});
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QStringList m_answers;
    QPointer<QMessageBox> m_answered;
    QElapsedTimer m_since;
    QTimer m_timer;
};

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

    void addProduct(const QString& code) {
        Table& products = data().ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"ESTATU"_s).setText(u"0"_s);
        products.post();
    }

    /// The movement page with the focus in its code box, as a click leaves it.
    void openMovements() {
        openPage(*window, PageId::Movement);
        click(at<DBEdit>(*window, PageId::Movement, "DBEdit_CodPRO_MOV"));
    }

    /// A new movement typed by a clerk: Insert, the code and Enter, Tab over
    /// the sequence and the date, a letter for the direction, Tab over the
    /// type, quantity, value; the focus then in the document box.
    void typeMovement(const QString& code, const QString& direction, const QString& quantity,
                      const QString& value) {
        keys({u"Insert"_s});
        type(code);
        keys({u"Return"_s, u"Tab"_s, u"Tab"_s});
        type(direction);
        keys({u"Tab"_s, u"Tab"_s});
        type(quantity);
        keys({u"Tab"_s});
        type(value);
        keys({u"Tab"_s});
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
    // Its first letters pick the list's item; the first change of a stored
    // movement asks first.
    ASSERT_EQ(movements.state(), DataSet::State::Browse);
    RealAnswerer yes({u"Yes"_s});
    click(at<DBEdit>(*window, PageId::Movement, "DBEdit_DATMOV"));
    keys({u"Tab"_s, u"Tab"_s});
    ASSERT_EQ(QApplication::focusWidget(), type_);
    type(u"A"_s);
    EXPECT_EQ(text(type_->text()), "Acerto");
    ASSERT_TRUE(movements.isEditing());
    movements.post();

    click(document);
    keys({u"ctrl+a"_s});
    type(u"N"_s);
    type(u"F200"_s);
    EXPECT_EQ(text(document->text()), "NF200");
    ASSERT_TRUE(movements.isEditing());
    movements.post();
    const QString movement = u"select * from EST250 where CODPRO = 'P1'"_s;
    EXPECT_EQ(text(stored(movement, "DOCORI")), "NF200");
    EXPECT_EQ(text(stored(movement, "TIPMOV")), "Acerto");
    EXPECT_EQ(yes.texts, QStringList(2, u"Alterar o movimento 1 de P1, já lançado?"_s));
}

TEST_F(RealInputTest, ChoiceBoxesTakeOnlyTheirWordsAndADateIsTypedOver) {
    openMovements();
    auto* direction = at<DBComboBox>(*window, PageId::Movement, "DBComboBox_EndSai");
    auto* date = at<DBEdit>(*window, PageId::Movement, "DBEdit_DATMOV");

    // Enter, Tab, Tab into the proposed date: typing replaces it.
    keys({u"Insert"_s});
    type(u"P1"_s);
    keys({u"Return"_s, u"Tab"_s});
    type(u"05/12/2026"_s);
    EXPECT_EQ(text(date->text()), "05/12/2026");
    // "E" over the proposed "Saída" picks "Entrada"; "A" picks "Acerto",
    // "M" goes back to "Movimento".
    keys({u"Tab"_s});
    EXPECT_EQ(text(direction->text()), "Saída");
    type(u"E"_s);
    EXPECT_EQ(text(direction->text()), "Entrada");
    keys({u"Tab"_s});
    type(u"A"_s);
    EXPECT_EQ(text(at<DBComboBox>(*window, PageId::Movement, "DBComboBox_Mov")->text()), "Acerto");
    QTest::qWait(500); // a new search, not "AM"
    type(u"M"_s);
    keys({u"Tab"_s});
    type(u"200"_s);
    keys({u"Tab"_s});
    type(u"30,00"_s);
    keys({u"ctrl+s"_s});

    const QString movement = u"select * from EST250 where CODPRO = 'P1'"_s;
    EXPECT_EQ(text(stored(movement, "ENTSAI")), "Entrada");
    EXPECT_EQ(text(stored(movement, "TIPMOV")), "Movimento");
    EXPECT_EQ(text(stored(movement, "DATMOV")), "05/12/2026");
    EXPECT_EQ(text(stored(movement, "ESTATU")), "200");
    EXPECT_EQ(text(stored(u"select * from PRO075 where CODPRO = 'P1'"_s, "ESTATU")), "200");

    // A date that does not parse is refused in Portuguese, naming the box.
    RealAnswerer answers({u"Ok"_s});
    keys({u"Insert"_s});
    type(u"P1"_s);
    keys({u"Return"_s, u"Tab"_s});
    type(u"31/02/2026"_s);
    keys({u"Tab"_s});
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].startsWith(
        u"Data inválida: use dd/mm/aaaa em \"Data  da Movimentação\""_s))
        << text(answers.texts[0]);
}

TEST_F(RealInputTest, TheNextMovementTypedNeverChangesTheOneJustPosted) {
    addProduct(u"P2"_s);
    // The only box expected: the question before a stored movement changes.
    RealAnswerer no({u"No"_s});
    openMovements();
    typeMovement(u"P1"_s, u"E"_s, u"200"_s, u"30,00"_s);
    keys({u"ctrl+s"_s});

    // Straight on with the next product, as a clerk does.
    typeMovement(u"P2"_s, u"E"_s, u"2"_s, u"1,78"_s);
    keys({u"ctrl+s"_s});
    EXPECT_EQ(text(WindowTest::stored(u"select CODPRO, SEQMOV, QTDMOV, ESTATU from EST250 "
                                      "order by CODPRO"_s)),
              "P1|1|200|200 / P2|1|2|2");
    EXPECT_EQ(text(WindowTest::stored(u"select CODPRO, ESTATU from PRO075 order by CODPRO"_s)),
              "P1|200 / P2|2");
    auto* status = at<QLabel>(*window, PageId::Movement, "Label_StatusMov");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(text(status->text()), "Movimento 1 de P2 lançado");

    // A stored movement changes only when the clerk says so.
    Table& movements = data().ADOTable_EST250;
    movements.cancel();
    movements.first();
    auto* document = at<DBEdit>(*window, PageId::Movement, "DBEdit15");
    click(document);
    type(u"N"_s);
    EXPECT_EQ(no.texts, QStringList{u"Alterar o movimento 1 de P1, já lançado?"_s});
    EXPECT_EQ(movements.state(), DataSet::State::Browse);
    EXPECT_EQ(text(WindowTest::stored(u"select DOCORI from EST250 where CODPRO = 'P1'"_s)), "");
}

TEST_F(RealInputTest, TheProductCodeCarriesItsMovementsOrStays) {
    Table movements(data().db(), u"EST250"_s);
    movements.open();
    movements.append();
    movements.fieldByName(u"CODPRO"_s).setText(u"P1"_s);
    movements.fieldByName(u"SEQMOV"_s).setText(u"1"_s);
    movements.post();
    openPage(*window, PageId::Product);
    auto* code = at<DBEdit>(*window, PageId::Product, "DBEdit1");

    for (const char* answer : {"No", "Yes"}) {
        RealAnswerer answers({QLatin1String(answer), u"Ok"_s});
        click(code);
        keys({u"ctrl+a"_s});
        type(u"P9"_s);
        keys({u"ctrl+s"_s});
        EXPECT_TRUE(answers.texts.value(0).startsWith(u"O produto \"P1\" tem 1 movimento(s)"_s))
            << text(answers.texts.value(0));
        if (QLatin1String(answer) == u"No") {
            EXPECT_EQ(text(WindowTest::stored(u"select CODPRO from PRO075"_s)), "P1");
            data().ADOTable_PRO075.cancel();
        }
    }
    EXPECT_EQ(text(WindowTest::stored(u"select CODPRO from PRO075"_s)), "P9");
    EXPECT_EQ(text(WindowTest::stored(u"select CODPRO, SEQMOV from EST250"_s)), "P9|1");
}

TEST_F(RealInputTest, SimOnLeavingChecksAsCtrlSDoesAndEscAsksToo) {
    openMovements();
    // A quantity and no value.
    keys({u"Insert"_s});
    type(u"P1"_s);
    keys({u"Return"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s});
    type(u"5"_s);
    {
        // Alt+S is "Sim": the value is missing, said in Portuguese, and the
        // clerk stays on the page with the movement.
        RealAnswerer answers({u"alt+s"_s, u"Ok"_s});
        click(at<ImageButton>(*window, PageId::Movement, "Image_VoltarMov")->imageLabel());
        ASSERT_EQ(answers.texts.size(), 2) << text(answers.texts.join(u'|'));
        EXPECT_EQ(answers.texts[0], u"Salvar as alterações?"_s);
        EXPECT_TRUE(
            answers.texts[1].startsWith(u"Informe um número em \"Valor da Movimentação\""_s))
            << text(answers.texts[1]);
    }
    EXPECT_TRUE(window->page(PageId::Movement).isVisible());
    EXPECT_EQ(text(WindowTest::stored(u"select count(*) from EST250"_s)), "0");
    EXPECT_EQ(text(WindowTest::stored(u"select count(*) from EST200"_s)), "0");

    // Esc with typed work asks the same; Esc there keeps the work, Alt+N drops it.
    click(at<DBEdit>(*window, PageId::Movement, "DBEdit_QTDMOV"));
    for (const char* answer : {"Escape", "alt+n"}) {
        RealAnswerer answers({QLatin1String(answer)});
        keys({u"Escape"_s});
        EXPECT_EQ(answers.texts, QStringList{u"Salvar as alterações?"_s});
    }
    EXPECT_EQ(data().ADOTable_EST250.state(), DataSet::State::Browse);
    EXPECT_EQ(text(WindowTest::stored(u"select count(*) from EST250"_s)), "0");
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
    // A key's focus change may land a moment after xdotool returns on a busy machine.
    const auto focusLandsOn = [](QWidget* widget) {
        return QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }, 3000);
    };
    auto card = [&](const char* name) { return at<ImageButton>(*window, PageId::Menu, name); };
    // No click comes first here (a click on a card opens its page): the
    // window manager is asked to make the window the active one.
    // It may still be taking the window on a busy machine: asked again until then.
    bool active = false;
    for (int attempt = 0; attempt < 20 && !active; ++attempt) {
        runXdotool({u"windowactivate"_s, u"--sync"_s, QString::number(window->winId())});
        active = QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 500);
    }
    ASSERT_TRUE(active);
    card("I_Emp")->setFocus(Qt::TabFocusReason);
    // Four cards to a row; below the last row, the alerts.
    const struct {
        const char* key;
        const char* lands;
    } walk[] = {{"Right", "I_Grupos"}, {"Down", "I_Cons"}, {"Left", "I_Cont"},
                {"Up", "I_Emp"},       {"Down", "I_Cont"}, {"Down", "Image24"}};
    for (const auto& step : walk) {
        keys({QString::fromLatin1(step.key)});
        EXPECT_TRUE(focusLandsOn(card(step.lands))) << step.key << " " << step.lands;
    }
    keys({u"Down"_s});
    EXPECT_TRUE(focusLandsOn(alerts));
    card("Image4")->setFocus(Qt::TabFocusReason);
    keys({u"Tab"_s});
    EXPECT_TRUE(focusLandsOn(alerts));
    keys({u"Return"_s});
    QDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = window->findChild<QDialog*>(u"Form_Alertas"_s);
            return dialog && dialog->isVisible();
        },
        3000));
    ASSERT_NE(dialog, nullptr);
    dialog->close();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
