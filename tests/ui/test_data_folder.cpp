#include "app/ui/data_folder.h"
#include "app/ui/main_window.h"
#include "backup/core/manual_file.h"
#include "window_helpers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

QString programPath() {
    return QCoreApplication::applicationDirPath() + u"/../orvela"_s;
}

/// A folder that takes no file whoever runs the tests: a read-only folder,
/// or /proc for root, whom permissions do not stop.
QString unwritableFolder(QTemporaryDir& dir) {
    if (::geteuid() == 0)
        return u"/proc"_s;
    const QString path = dir.filePath(u"somente-leitura"_s);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return path;
}

/// Runs the program offscreen with these arguments, home folder and working folder.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
ProgramRun runProgram(const QStringList& arguments, const QString& home, const QString& workDir) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"HOME"_s, home);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workDir);
    process.start(programPath(), arguments);
    ProgramRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        run.err = u"did not end"_s;
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(DataFolderTest, TheMenuFooterNamesTheDataFolderAndTheProgramVersion) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        TFORVELA window;
        auto* footer = at<QLabel>(window, PageId::Menu, "Label_PastaDados");
        const QString folder = QDir::toNativeSeparators(QDir::currentPath());
        EXPECT_TRUE(footer->text().startsWith(u"Pasta de dados: "_s + folder))
            << footer->text().toStdString();
        EXPECT_TRUE(footer->text().endsWith(u"versão "_s + programVersion()));
        EXPECT_EQ(footer->toolTip(), folder);
        // The project's version, not the fixed label's.
        EXPECT_TRUE(programVersion().contains(u'.'));
        EXPECT_EQ(at<QLabel>(window, PageId::Menu, "Label_Versao")->text(),
                  u"Versão Beta 1.01.001 - 12/07/2016"_s);
    }
    QDir::setCurrent(previous);
}

TEST(DataFolderTest, TheDataFolderIsCreatedEnteredOrNamedWhenItCannotBe) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    const QString target = dir.filePath(u"casa/ORVELA"_s);
    EXPECT_EQ(enterDataFolder(target), QString());
    EXPECT_EQ(QDir::currentPath(), QFileInfo(target).canonicalFilePath());
    EXPECT_EQ(dataFolderProblem(QDir::currentPath()), QString());
    EXPECT_TRUE(
        QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the probe leaves nothing behind";
    QDir::setCurrent(previous);

    // A file where the folder should be.
    QFile file(dir.filePath(u"arquivo"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString blocked = dir.filePath(u"arquivo/ORVELA"_s);
    EXPECT_TRUE(enterDataFolder(blocked).contains(u'"' + blocked + u'"'));
    EXPECT_EQ(QDir::currentPath(), previous);

    const QString readOnly = unwritableFolder(dir);
    const QString message = dataFolderProblem(readOnly);
    EXPECT_TRUE(message.startsWith(u"Não é possível gravar na pasta \""_s + readOnly + u'"'))
        << message.toStdString();
    QFile::setPermissions(readOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DataFolderTest, TheProgramNamesAFolderItCannotWriteAndFromTheMenuWorksInHomeORVELA) {
    if (!QFile::exists(programPath()))
        GTEST_SKIP() << "the program is not built beside the tests";
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    QDir().mkpath(home);

    const QString readOnly = unwritableFolder(dir);
    ProgramRun run = runProgram({}, home, readOnly);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(u'"' + readOnly + u'"')) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(readOnly + u"/ORVELA.mdb"_s));
    QFile::setPermissions(readOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // From the menu: ~/ORVELA. A foreign file there ends the run at once,
    // so the file read was that one: the working folder has none.
    QDir().mkpath(home + u"/ORVELA"_s);
    QFile damaged(home + u"/ORVELA/ORVELA.mdb"_s);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    run = runProgram({u"--pasta-padrao"_s}, home, dir.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(u"ORVELA.mdb"_s)) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"ORVELA.mdb"_s)));

    // A home where the folder cannot be made: named, and nothing written.
    const QString fileHome = dir.filePath(u"arquivo"_s);
    QFile blocker(fileHome);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    run = runProgram({u"--pasta-padrao"_s}, fileHome, dir.path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(u'"' + fileHome + u"/ORVELA\""_s)) << run.err.toStdString();
}

TEST(DataFolderTest, TheInstalledManualIsFoundBesideTheProgram) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(u"usr/bin"_s));
    EXPECT_EQ(installedManual(dir.filePath(u"usr/bin"_s)), QString());
    QDir().mkpath(dir.filePath(u"usr/share/doc/orvela"_s));
    const QString manual =
        dir.filePath(u"usr/share/doc/orvela/"_s + QLatin1String(kManualFileName));
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(installedManual(dir.filePath(u"usr/bin"_s)), manual);
}

TEST(DataFolderTest, QtsOwnButtonsReadInPortugueseUnderCOrPtBr) {
    QTranslator* translator = installQtTranslations(qApp, QLocale::c());
    ASSERT_NE(translator, nullptr) << "Qt's translations are missing (qt6-translations-l10n)";
    {
        QMessageBox box(QMessageBox::Question, u"t"_s, u"?"_s,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), u"Sim"_s);
        EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), u"Não"_s);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), u"Cancelar"_s);
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;

    // A language Qt speaks by itself needs nothing.
    EXPECT_EQ(installQtTranslations(qApp, QLocale(QLocale::English, QLocale::UnitedStates)),
              nullptr);
}
