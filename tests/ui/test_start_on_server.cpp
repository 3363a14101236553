#include "app/ui/start_database.h"
#include "data/core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

// A desk set to a server never falls back to a file of its own, which would
// split the stock: it names the server (never the password) and where it was
// set, with what the server said.
TEST(StartOnServer, UnreachableServerIsNamedWithoutItsPasswordAndNoFileIsMade) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    qunsetenv("ORVELA_DATABASE");
    QFile ini(dir.filePath("ORVELA.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Banco]\nConexao=postgresql://orvela:segredo@%2Fnao%2Fexiste/loja\n");
    ini.close();

    QString message;
    try {
        openStartDatabase(Regional::brazilian());
        ADD_FAILURE() << "opened a server that is not there";
    } catch (const Error& e) {
        message = e.message();
    }
    QDir::setCurrent(previous);
    EXPECT_TRUE(message.contains("postgresql://orvela:***@%2Fnao%2Fexiste/loja"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("ORVELA.ini")) << message.toStdString();
    EXPECT_FALSE(message.contains("segredo")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("ORVELA.mdb")));
}

} // namespace
