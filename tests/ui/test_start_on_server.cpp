#include "app/ui/main_window.h"
#include "app/ui/startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace orvela;

namespace {

template <class F> QString stderrOf(F&& f) {
    std::fflush(stderr);
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

class StartOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        qunsetenv("ORVELA_DATABASE");
    }
    void TearDown() override {
        qunsetenv("ORVELA_DATABASE");
        QDir::setCurrent(m_previous);
    }
    QTemporaryDir m_dir;
    QString m_previous;
};

// A desk set to a server never falls back to a file of its own, which would
// split the stock: it names the server (never the password), says what the
// server said and ends.
TEST_F(StartOnServer, UnreachableServerIsNamedWithoutItsPasswordAndNoFileIsMade) {
    QFile ini(m_dir.filePath("ORVELA.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Banco]\nConexao=postgresql://orvela:segredo@%2Fnao%2Fexiste/loja\n");
    ini.close();

    QString err = stderrOf([] { EXPECT_EQ(createMainWindow(false), nullptr); });
    EXPECT_TRUE(err.contains("postgresql://orvela:***@%2Fnao%2Fexiste/loja")) << err.toStdString();
    EXPECT_TRUE(err.contains("servidor")) << err.toStdString();
    EXPECT_FALSE(err.contains("segredo")) << err.toStdString();
    EXPECT_FALSE(err.contains("danificado")) << err.toStdString();

    EXPECT_FALSE(QFile::exists(m_dir.filePath("ORVELA.mdb")));
}

} // namespace
