// Moving the whole generated file into an empty store, as
// `orvela --migrate-to` does: copied in one transaction, read back and
// checked. Into an empty file beside plain SQLite copying the same tables;
// into a server database when --connection names a server on which
// databases may be created, as libpq keywords (the row says so when none is
// given).

#include "plain_sqlite.h"
#include "suite.h"

#include "backup/core/migration.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/schema.h"
#include "data/postgres/postgres_factory.h"

#include <QCoreApplication>
#include <QProcess>

#include <malloc.h>

namespace fs = std::filesystem;

namespace orvela::bench {

namespace {

constexpr double kMigrationTargetMs = 60000;
constexpr double kUpgradeTargetMs = 10000;

QString psql(const QString& connection, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("psql"), {QStringLiteral("--no-psqlrc"), QStringLiteral("-q"),
                                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-d"), connection, QStringLiteral("-c"), sql});
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
}

void measure(Row& row, const std::function<void()>& work) {
    malloc_trim(0);
    resetPeakMemory();
    const Stopwatch watch;
    work();
    const Times t = watch.elapsed();
    row.runs = 1; // a minute's work: one run says enough
    row.wallMs = t.wallMs;
    row.cpuMs = t.cpuMs;
    row.peakMb = residentMemory().peakMb;
}

} // namespace

std::vector<Row> migrationRows(const Context& context) {
    std::vector<Row> rows;
    {
        // The file as the program before the additions left it (version 0),
        // brought up to this version by the first start of this one.
        const fs::path earlier = workingCopy(context, "work-upgrade.mdb");
        {
            Plain plain(earlier.string());
            for (const TableDef& t : additionDefs())
                plain.exec(("DROP TABLE " + t.name.toStdString()).c_str());
            plain.exec("PRAGMA user_version = 0");
        }
        Row upgrade =
            timedRow("upgrade: the first start on a file of the earlier version", kUpgradeTargetMs);
        measure(upgrade, [&] {
            orvela::Database db(QString::fromStdString(earlier.string()), Regional::brazilian());
        });
        rows.push_back(upgrade);
    }
    const fs::path file = workingCopy(context, "work-migration.mdb");
    const fs::path into = context.dir / "work-migration-target.mdb";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(into.string() + suffix);

    Row toFile =
        timedRow("migration: the whole file into an empty file, checked", kMigrationTargetMs);
    qint64 copied = 0;
    {
        orvela::Database source(QString::fromStdString(file.string()), Regional::brazilian());
        orvela::Database target(QString::fromStdString(into.string()), Regional::brazilian());
        measure(toFile, [&] { copied = orvela::migrateDatabase(source, target).rows; });
    }
    {
        // Plain SQLite copying the same rows, keys kept, without the check.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(into.string() + suffix);
        { orvela::Database create(QString::fromStdString(into.string()), Regional::brazilian()); }
        Plain plain(file.string());
        const Stopwatch watch;
        plain.exec(("ATTACH '" + into.string() + "' AS t").c_str());
        plain.exec("BEGIN");
        for (const TableDef& t : storeTableDefs()) {
            const std::string sql = "INSERT INTO t." + t.name.toStdString() +
                                    " SELECT * FROM main." + t.name.toStdString() + " ORDER BY " +
                                    t.hiddenKey.toStdString();
            plain.exec(sql.c_str());
        }
        plain.exec("COMMIT");
        toFile.baselineMs = watch.elapsed().wallMs;
    }
    toFile.note = std::to_string(copied) + " rows";
    rows.push_back(toFile);

    const QString server = QString::fromStdString(context.connection);
    const std::string serverName = "migration: the whole file into an empty server database";
    if (server.isEmpty()) {
        rows.push_back(notBuilt(serverName, "no --connection given"));
        return rows;
    }
    const QString name =
        QStringLiteral("orvela_bench_migration_%1").arg(QCoreApplication::applicationPid());
    const QString said = psql(server, QStringLiteral("CREATE DATABASE %1").arg(name));
    if (!said.isEmpty()) {
        rows.push_back(notBuilt(serverName, said.simplified().toStdString()));
        return rows;
    }
    Row toServer = timedRow(serverName, kMigrationTargetMs);
    const QString connection = server + QStringLiteral(" dbname=") + name;
    try {
        orvela::Database source(QString::fromStdString(file.string()), Regional::brazilian());
        orvela::Database target(detail::createPostgresEngine(connection, Regional::brazilian()),
                                name, Regional::brazilian());
        measure(toServer, [&] { copied = orvela::migrateDatabase(source, target).rows; });
        toServer.note = std::to_string(copied) + " rows";
    } catch (const std::exception& e) {
        toServer.failed = true;
        toServer.note = e.what();
    }
    psql(server, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    rows.push_back(toServer);
    return rows;
}

} // namespace orvela::bench
