#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "registers/core/login.h"
#include "window_helpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace orvela;
using namespace orvela::test;

namespace {

/// What stderr receives while it lives.
class StderrCapture {
public:
    StderrCapture() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

enum class CloseBy { Confirm, EnterInPassword, LeavingPassword, ClickingBackIntoUser, CloseButton };

/// Answers the login dialog as a user would and reads every message box.
class LoginAnswer {
public:
    LoginAnswer(QString user, QString password, CloseBy how)
        : m_user(std::move(user))
        , m_password(std::move(password))
        , m_how(how) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
        m_timer.start();
    }
    int dialogs = 0;
    /// The passwords of the tries after the first, in order.
    QStringList laterPasswords;
    QStringList messages;
    QStringList captions;
    bool anyIcon = false;

private:
    void step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            captions << box->windowTitle();
            anyIcon = anyIcon || box->icon() != QMessageBox::NoIcon;
            box->accept();
        } else if (auto* dialog = qobject_cast<TForm_Senha*>(modal)) {
            if (m_answering)
                return;
            m_answering = true;
            ++dialogs;
            auto* user = findIn<QLineEdit>(dialog, "Edit1");
            auto* password = findIn<QLineEdit>(dialog, "MaskEdit1");
            // No desktop here gives the focus to a new window by itself.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            user->setFocus(Qt::OtherFocusReason);
            user->selectAll(); // a second try shows the name typed before
            QTest::keyClicks(user, m_user);
            password->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(password, dialogs > 1 && !laterPasswords.isEmpty()
                                           ? laterPasswords.takeFirst()
                                           : m_password);
            switch (m_how) {
            case CloseBy::Confirm:
                QTest::mouseClick(findIn<QLabel>(dialog, "Label3"), Qt::LeftButton);
                break;
            case CloseBy::EnterInPassword:
                QTest::keyClick(password, Qt::Key_Return);
                break;
            case CloseBy::LeavingPassword:
                QTest::keyClick(password, Qt::Key_Tab);
                break;
            case CloseBy::ClickingBackIntoUser:
                user->setFocus(Qt::MouseFocusReason);
                break;
            case CloseBy::CloseButton:
                dialog->close();
                break;
            }
            EXPECT_FALSE(dialog->isVisible());
            m_answering = false;
        }
    }

    QString m_user;
    QString m_password;
    CloseBy m_how;
    QTimer m_timer;
    bool m_answering = false;
};

class LoginTest : public FolderTest {
protected:
    /// Registers the system user in the company record, before the program starts.
    void registerUser(const QString& user, const QString& password) {
        AppData data(QStringLiteral("ORVELA.mdb"));
        Table& company = data.ADOTable_Emp001;
        company.append();
        company.fieldByName(QStringLiteral("NOMEMP")).setText(QStringLiteral("Empresa"));
        company.fieldByName(QStringLiteral("USUSIS")).setText(user);
        company.fieldByName(QStringLiteral("SENUSU")).setText(password);
        company.post();
    }

    /// Starts the program and answers its login; true when the window is
    /// still open once the events after the check have run.
    bool start(LoginAnswer& answer) {
        TFORVELA window;
        window.show();
        QTest::qWait(50);
        EXPECT_EQ(answer.captions.count(kApplicationTitle), answer.captions.size());
        EXPECT_FALSE(answer.anyIcon);
        return window.isVisible();
    }
};

} // namespace

TEST(LoginRuleTest, NameAndPasswordAreComparedExactlyAndBothAreChecked) {
    EXPECT_FALSE(loginRequired(QString()));
    EXPECT_TRUE(loginRequired(QStringLiteral(" ")));
    EXPECT_TRUE(loginFailures("ana", "123", "ana", "123").isEmpty());
    EXPECT_EQ(loginFailures("ana", "123", "Ana", "123"), QStringList{kWrongUserMessage});
    EXPECT_EQ(loginFailures("ana", "123", "ana ", "123"), QStringList{kWrongUserMessage});
    EXPECT_EQ(loginFailures("ana", "123", "ana", "1234"), QStringList{kWrongPasswordMessage});
    EXPECT_EQ(loginFailures("ana", "123", "x", "y"),
              (QStringList{kWrongUserMessage, kWrongPasswordMessage}));
    // An empty password is matched only by an empty box.
    EXPECT_TRUE(loginFailures("ana", "", "ana", "").isEmpty());
    EXPECT_EQ(loginFailures("ana", "", "ana", " "), QStringList{kWrongPasswordMessage});
    EXPECT_EQ(kWrongUserMessage, QStringLiteral("Usuário Incorreto! O sistema será finalizado."));
    EXPECT_EQ(kWrongPasswordMessage, QStringLiteral("Senha Incorreta! O sistema será finalizado."));
}

TEST_F(LoginTest, NoRegisteredUserAsksNothing) {
    registerUser(QString(), QStringLiteral("segredo"));
    LoginAnswer answer("x", "y", CloseBy::Confirm);
    EXPECT_TRUE(start(answer));
    EXPECT_EQ(answer.dialogs, 0);
    EXPECT_TRUE(answer.messages.isEmpty());
}

TEST_F(LoginTest, RightUserAndPasswordOpenTheMenuEachWayTheDialogCloses) {
    registerUser(QStringLiteral("Ana"), QStringLiteral("s3nh@"));
    for (CloseBy how : {CloseBy::Confirm, CloseBy::EnterInPassword, CloseBy::LeavingPassword,
                        CloseBy::ClickingBackIntoUser}) {
        LoginAnswer answer("Ana", "s3nh@", how);
        EXPECT_TRUE(start(answer)) << int(how);
        EXPECT_EQ(answer.dialogs, 1);
        EXPECT_TRUE(answer.messages.isEmpty()) << answer.messages.join('|').toStdString();
    }
}

TEST(LoginDialogTest, OnlyAFocusMoveInsideTheDialogClosesIt) {
    TForm_Senha dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* password = findIn<QLineEdit>(&dialog, "MaskEdit1");
    password->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(password, QStringLiteral("s3n"));

    // Switching to another program mid-password: the dialog waits.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(dialog.isVisible());

    // Back, the typing goes on; Tab then confirms.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    password->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(password, QStringLiteral("h@"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(password->text(), QStringLiteral("s3nh@"));
    QTest::keyClick(password, Qt::Key_Tab);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginTest, WrongAnswersEndTheProgramWithTheirMessagesInOrder) {
    registerUser(QStringLiteral("Ana"), QStringLiteral("s3nh@"));
    {
        // Other letter case, three times: the tries run out.
        LoginAnswer answer("ana", "s3nh@", CloseBy::Confirm);
        EXPECT_FALSE(start(answer));
        EXPECT_EQ(answer.dialogs, TFORVELA::kLoginAttempts);
        EXPECT_EQ(answer.messages, QStringList(TFORVELA::kLoginAttempts, kWrongUserMessage));
    }
    {
        LoginAnswer answer("Ana", "senha", CloseBy::LeavingPassword);
        EXPECT_FALSE(start(answer));
        EXPECT_EQ(answer.messages, QStringList(TFORVELA::kLoginAttempts, kWrongPasswordMessage));
    }
    {
        // A typo, then the right password: the menu opens.
        LoginAnswer answer("Ana", "s3hn@", CloseBy::EnterInPassword);
        answer.laterPasswords = {QStringLiteral("s3nh@")};
        EXPECT_TRUE(start(answer));
        EXPECT_EQ(answer.dialogs, 2);
        EXPECT_EQ(answer.messages, QStringList{kWrongPasswordMessage});
    }
    {
        StderrCapture log;
        LoginAnswer answer("Bia", "senha", CloseBy::CloseButton);
        EXPECT_FALSE(start(answer));
        EXPECT_EQ(answer.messages, (QStringList{kWrongUserMessage, kWrongPasswordMessage}));
        const QString written = log.text();
        EXPECT_TRUE(written.contains(kWrongUserMessage)) << written.toStdString();
        EXPECT_TRUE(written.contains(kWrongPasswordMessage)) << written.toStdString();
    }
}

TEST_F(LoginTest, ErrorsShownAreAlsoWrittenOnStderr) {
    StderrCapture log;
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    showError(nullptr, QStringLiteral("Já existe um registro com esta chave"));
    EXPECT_EQ(shown, QStringLiteral("Já existe um registro com esta chave"));
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("ORVELA - Controle de Estoque: Já existe um registro com esta chave")));
}

TEST_F(LoginTest, StartUpWithNoOneAtTheScreenWritesWhyAndShowsNoBox) {
    {
        QFile file(QStringLiteral("ORVELA.mdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    EXPECT_FALSE(canShowWindows()); // the tests run offscreen
    int boxes = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
        }
    });
    watcher.start(20);
    StderrCapture log;
    EXPECT_EQ(createMainWindow(false), nullptr);
    const QString written = log.text();
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(written.contains(QStringLiteral("ORVELA.mdb"))) << written.toStdString();
}

TEST_F(LoginTest, TheProgramWithNoOneAtTheScreenEndsWithItsReasonAndANonZeroCode) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../orvela");
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built beside the tests";
    {
        QFile file(QStringLiteral("ORVELA.mdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(QDir::currentPath());
    run.start(program, {});
    ASSERT_TRUE(run.waitForFinished(20000)) << "the program waited instead of ending";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(run.exitCode(), 0);
    const QString written = QString::fromUtf8(run.readAllStandardError());
    EXPECT_TRUE(written.contains(QStringLiteral("ORVELA.mdb"))) << written.toStdString();
}
