// The program on a database server: the generated file moved into a database
// of the bench's own, then the window's pages and a posting there, each beside
// libpq alone reading or writing the same rows.

#include "plain_libpq.h"
#include "suite.h"

#include "backup/core/migration.h"
#include "data/core/app_data.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/postgres/postgres_factory.h"
#include "movements/core/movement_posting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>

namespace orvela::bench {

namespace {

/// The same movement as postOne through libpq: counter, latest movement, new
/// movement, counter and product, in one transaction holding the write lock.
void plainPostOne(PlainServer& p, int n) {
    const std::string code = kBusyProduct.toStdString();
    const bool entry = n % 2 == 0;
    p.exec("BEGIN");
    p.exec("SELECT pg_advisory_xact_lock(1)");
    const std::string last = p.exec("SELECT ULTSEQ FROM EST200 WHERE CODPRO = $1", {code});
    const long long sequence = last.empty() ? 1 : std::stoll(last) + 1;
    const std::string balanceText =
        p.exec("SELECT ESTATU FROM EST250 WHERE CODPRO = $1 ORDER BY SEQMOV DESC LIMIT 1", {code});
    double balance = balanceText.empty() ? 0 : std::stod(balanceText);
    balance += entry ? 3 : -3;
    p.exec("INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV, PREMED, "
           "ESTATU, DOCORI, SEQDOC) VALUES ($1, $2, $3, $4, 'Movimento', 3, 45.5, 15, $5, '', 0)",
           {code, std::to_string(sequence),
            QDate::currentDate().toString(Qt::ISODate).toStdString(), entry ? "Entrada" : "Saída",
            std::to_string(balance)});
    p.exec("UPDATE EST200 SET ULTSEQ = $1 WHERE CODPRO = $2", {std::to_string(sequence), code});
    p.exec("UPDATE PRO075 SET ESTATU = $1 WHERE CODPRO = $2", {std::to_string(balance), code});
    p.exec("COMMIT");
}

} // namespace

std::vector<Row> serverRows(const Context& context, int argc, char** argv) {
    if (context.connection.empty())
        return {notBuilt("server: every row", "no --connection given")};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Regional regional = Regional::brazilian();
    const std::string name =
        "orvela_bench_server_" + std::to_string(QCoreApplication::applicationPid());
    PlainServer admin(context.connection);
    admin.exec("CREATE DATABASE " + name);
    const std::string connection = context.connection + " dbname=" + name;
    const auto openServer = [&] {
        return std::make_unique<Database>(
            detail::createPostgresEngine(QString::fromStdString(connection), regional),
            QString::fromStdString(name), regional);
    };
    std::vector<Row> rows;
    try {
        {
            const Stopwatch watch;
            Database source(QString::fromStdString(context.database.string()), regional);
            migrateDatabase(source, *openServer());
            std::printf("   (the file moved to the server in %.0f s)\n", watch.wallSeconds());
        }
        PlainServer plain(connection);
        plain.exec("VACUUM ANALYZE");
        PlainReader reader;
        reader.firstRows = [&](const std::string& sql, long long limit) {
            plain.exec("BEGIN");
            plain.readRows(sql, limit);
            plain.exec("COMMIT");
        };
        rows = pageTourRows(
            context, [&] { return std::make_unique<AppData>(openServer()); }, reader, "server: ");

        constexpr int kPostings = 21;
        double firstMs = 0;
        Row posting = timedRow("server: post one movement (product of " +
                                   thousands(context.scale.busyMovements) + ")",
                               5);
        {
            AppData data(openServer());
            MovementPosting poster(data.db(), data.ADOTable_EST250);
            // The session's first post prepares the statements and places the
            // row at the end of the table it has open, counting its keys.
            const Stopwatch watch;
            postOne(data, poster, 0, QStringLiteral("P000002"));
            firstMs = watch.elapsed().wallMs;
            timeRuns(posting, kPostings,
                     [&](int i) { postOne(data, poster, i + 1, kBusyProduct); });
        }
        std::vector<Times> plainSamples;
        for (int i = 0; i < kPostings; ++i) {
            const Stopwatch watch;
            plainPostOne(plain, i);
            plainSamples.push_back(watch.elapsed());
        }
        posting.baselineMs = median(plainSamples).wallMs;
        char first[64];
        std::snprintf(first, sizeof first, "; the session's first: %.0f ms", firstMs);
        posting.note = "median of " + std::to_string(kPostings) + first;
        rows.push_back(posting);
    } catch (const std::exception& e) {
        Row failed = notBuilt("server: every row", e.what());
        failed.built = true;
        failed.failed = true;
        rows.push_back(failed);
    }
    admin.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    return rows;
}

} // namespace orvela::bench
