#include "data/core/connection_setting.h"
#include "data/core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

void writeIni(const QDir& dir, const QByteArray& text) {
    QFile f(dir.filePath(QLatin1String(kSettingsFileName)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(DatabaseSettingTest, VariableOverIniOverTheLocalFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();

    EXPECT_FALSE(resolveDatabaseSetting(folder, {}).onServer());

    writeIni(QDir(folder), "[Banco]\nConexao=postgresql://orvela@servidor/loja\n");
    const DatabaseSetting fromIni = resolveDatabaseSetting(folder, {});
    EXPECT_EQ(fromIni.connection, "postgresql://orvela@servidor/loja");
    EXPECT_EQ(fromIni.origin, QDir(folder).absoluteFilePath("ORVELA.ini"));

    const DatabaseSetting fromVariable =
        resolveDatabaseSetting(folder, " host=caixa1 dbname=loja user=orvela ");
    EXPECT_EQ(fromVariable.connection, "host=caixa1 dbname=loja user=orvela");
    EXPECT_EQ(fromVariable.origin, "ORVELA_DATABASE");

    // A variable set empty is no setting: the ini still counts.
    EXPECT_EQ(resolveDatabaseSetting(folder, "  ").connection, fromIni.connection);

    // An ini without the connection leaves the desk on its file.
    writeIni(QDir(folder), "[Outra]\nConexao=host=x\n[Banco]\nTema=claro\n");
    EXPECT_FALSE(resolveDatabaseSetting(folder, {}).onServer());
}

TEST(DatabaseSettingTest, IniParsing) {
    // Section and key in any case, comments, blanks, a BOM, Windows line
    // ends, quotes around the value, '=' inside the value.
    EXPECT_EQ(connectionFromIni(QStringLiteral("\uFEFF; comentário\r\n[banco]\r\n"
                                               "# outro\r\n  CONEXAO = \"host=srv port=5433 "
                                               "sslmode=require\"\r\n")),
              "host=srv port=5433 sslmode=require");
    EXPECT_EQ(connectionFromIni("[Banco]\nConexao=postgresql://orvela@srv/loja?sslmode=verify-full"
                                "\n[Outra]\nConexao=host=errado\n"),
              "postgresql://orvela@srv/loja?sslmode=verify-full");
    EXPECT_EQ(connectionFromIni("Conexao=host=fora-de-secao\n[Banco]\n"), QString());
    EXPECT_EQ(connectionFromIni("[Banco\nConexao=host=x\n"), QString());
    EXPECT_EQ(connectionFromIni(""), QString());
}

TEST(DatabaseSettingTest, PasswordsAreMaskedInBothForms) {
    EXPECT_EQ(maskPassword("host=srv password=segredo user=orvela"),
              "host=srv password=*** user=orvela");
    EXPECT_EQ(maskPassword("host=srv password = 'se gr\\'edo' dbname=loja"),
              "host=srv password = *** dbname=loja");
    EXPECT_EQ(maskPassword("postgresql://orvela:s%40gredo@srv:5432/loja"),
              "postgresql://orvela:***@srv:5432/loja");
    EXPECT_EQ(maskPassword("postgres://srv/loja?user=orvela&password=segredo&sslmode=require"),
              "postgres://srv/loja?user=orvela&password=***&sslmode=require");
    // A ':' after the host part is a port, and a '@' in the path is no user.
    EXPECT_EQ(maskPassword("postgresql://srv:5432/lo@ja"), "postgresql://srv:5432/lo@ja");
    EXPECT_EQ(maskPassword("host=srv dbname=password"), "host=srv dbname=password");
}

TEST(DatabaseSettingTest, PasswordSplitOffForAChildProgramAndHiddenInItsMessages) {
    const SplitConnection keyword = splitPassword("host=srv password='a b\\'c' user=orvela");
    EXPECT_EQ(keyword.password, "a b'c");
    EXPECT_EQ(keyword.connection, "host=srv  user=orvela");

    const SplitConnection uri =
        splitPassword("postgresql://orvela:s%40g@srv/loja?password=q%26r&sslmode=require");
    EXPECT_EQ(uri.password, "q&r"); // the last one given wins, decoded
    EXPECT_EQ(uri.connection, "postgresql://orvela@srv/loja?sslmode=require");
    EXPECT_EQ(splitPassword("postgresql://srv/loja?password=x").connection,
              "postgresql://srv/loja");
    EXPECT_TRUE(splitPassword("postgresql://orvela@srv/loja").password.isEmpty());

    EXPECT_EQ(hidePassword("FATAL: senha segredo errada", "host=srv password=segredo"),
              "FATAL: senha *** errada");
}

} // namespace
