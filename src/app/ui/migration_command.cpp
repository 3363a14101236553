#include "app/ui/migration_command.h"

#include "app/ui/command_output.h"
#include "app/ui/start_database.h"
#include "backup/core/migration.h"
#include "data/core/connection_setting.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/sqlite/sqlite_factory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <unistd.h>

namespace orvela {

namespace {

/// A failure's message, saying the target was left as it was unless it does.
QString untouched(const QString& message) {
    return message.contains(QLatin1String("Nada foi"), Qt::CaseInsensitive)
               ? message
               : message + QStringLiteral(" O banco de destino ficou como estava.");
}

/// A target written as a file (a path, a name with a database file's
/// extension, an existing file) rather than a server's connection; a bare
/// name is a server database's, as libpq reads it.
bool looksLikeAFile(const QString& connection) {
    const QString c = connection.trimmed();
    if (c.contains(u'=') || c.contains(QLatin1String("://")))
        return false;
    static const QStringList fileEndings = {QStringLiteral(".mdb"), QStringLiteral(".db"),
                                            QStringLiteral(".sqlite"), QStringLiteral(".sqlite3"),
                                            QStringLiteral(".accdb")};
    return c.contains(u'/') || c.contains(u'\\') || QFileInfo::exists(c) ||
           std::any_of(fileEndings.begin(), fileEndings.end(),
                       [&](const QString& e) { return c.endsWith(e, Qt::CaseInsensitive); });
}

QString number(qint64 n) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

} // namespace

int runMigrationCommand(const QString& connection, std::FILE* out, std::FILE* err) {
    const auto fail = [&](const QString& why) {
        writeText(err,
                  QStringLiteral("Migração não feita: %1\n").arg(hidePassword(why, connection)));
        return 1;
    };
    if (connection.trimmed().isEmpty())
        return fail(QStringLiteral("falta a conexão com o servidor de destino "
                                   "(por exemplo postgresql://orvela@servidor/loja)."));
    if (!splitPassword(connection).password.isEmpty())
        return fail(QStringLiteral(
            "a senha não pode ir na linha de comando, onde outros usuários a veem. Tire-a da "
            "conexão e guarde-a em ~/.pgpass (ou na variável PGPASSWORD)."));
    if (looksLikeAFile(connection))
        return fail(QStringLiteral(
                        "\"%1\" não é a conexão com um servidor PostgreSQL: o destino da migração "
                        "é sempre um banco de dados no servidor, e o arquivo \"%2\" da pasta "
                        "atual é a origem. Use uma das formas:\n"
                        "  orvela --migrate-to postgresql://usuario@servidor/banco\n"
                        "  orvela --migrate-to \"host=servidor dbname=banco user=usuario\"\n"
                        "Para uma cópia do arquivo, use a cópia de segurança da pasta Backup.")
                        .arg(connection.trimmed(), QLatin1String(kDatabaseFileName)));
    const QString file = QDir::current().absoluteFilePath(QLatin1String(kDatabaseFileName));
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("não há \"%1\" na pasta \"%2\". Rode o comando na pasta do "
                                   "arquivo que vai para o servidor.")
                        .arg(QLatin1String(kDatabaseFileName),
                             QDir::toNativeSeparators(QDir::currentPath())));

    // Rows done are written over one another on a terminal, line by line
    // into a log.
    const bool terminal = ::isatty(::fileno(out)) == 1;
    QElapsedTimer clock;
    clock.start();
    try {
        const Regional regional = Regional::system();
        // The source is only read: its journal mode stays as it is.
        const auto source =
            openSqliteFileKeepingJournal(QLatin1String(kDatabaseFileName), regional);
        const auto target = openDatabase({connection, QStringLiteral("--migrate-to")}, regional);
        writeText(out, QStringLiteral("Copiando \"%1\" para \"%2\"...\n")
                           .arg(QDir::toNativeSeparators(file), maskPassword(connection)));
        const MigrationResult result =
            migrateDatabase(*source, *target, [&](const MigrationStep& s) {
                if (!terminal && !s.last)
                    return;
                const QString verb = s.phase == MigrationStep::Phase::Copying
                                         ? QStringLiteral("copiados")
                                         : QStringLiteral("conferidos");
                writeText(out, QStringLiteral("%1%2: %3 de %4 registros %5%6")
                                   .arg(terminal ? QStringLiteral("\r") : QString(), s.table,
                                        number(s.done), number(s.total), verb,
                                        s.last ? QStringLiteral("\n") : QString()));
            });
        writeText(out, QStringLiteral("Migração concluída: %1 registros em %2 tabelas, copiados e "
                                      "conferidos (contagem e soma de verificação de cada tabela) "
                                      "em %3 s.\n")
                           .arg(number(result.rows), QString::number(result.tables.size()),
                                QLocale(QLocale::Portuguese, QLocale::Brazil)
                                    .toString(double(clock.elapsed()) / 1000.0, 'f', 1)));
        for (const MigratedTable& t : result.tables)
            writeText(out, QStringLiteral("  %1: %2 registros, soma %3\n")
                               .arg(t.name, number(t.rows),
                                    QString::fromLatin1(t.checksum.toHex().left(16))));
        writeText(out,
                  QStringLiteral("Para trabalhar no servidor, configure %1 ou o arquivo %2 "
                                 "em cada estação.\n")
                      .arg(QLatin1String(kDatabaseVariable), QLatin1String(kSettingsFileName)));
        return 0;
    } catch (const Error& e) {
        if (terminal)
            writeText(out, QStringLiteral("\n"));
        return fail(untouched(e.message()));
    } catch (const std::exception& e) {
        return fail(untouched(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace orvela
