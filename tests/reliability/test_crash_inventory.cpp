// The inventory's long steps killed at random moments: a collector import
// keeps the file's lines before the kill and nothing else; an inventory
// posting leaves every item posted whole (movement, counter, product and
// item together) or not at all.

#include "harness.h"

#include "data/core/errors.h"
#include "inventory/core/count_pool.h"
#include "inventory/core/inventory_closing.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultKills = 50;

/// Kills a child running `body` after a random delay up to `maxMs`; whether
/// it was still at work.
bool killDuring(const std::function<void()>& body, int maxMs) {
    Child child(body);
    std::this_thread::sleep_for(std::chrono::milliseconds(randomBetween(1, maxMs)));
    child.kill();
    const int status = child.wait();
    EXPECT_TRUE(status == -SIGKILL || status == 0) << "the child failed with " << status;
    return status == -SIGKILL;
}

/// Rows of a statement, each as its columns' texts joined by ';'.
QStringList rowsOf(const QString& path, const char* sql, const QString& param = {}) {
    return fileStore(QFileInfo(path).path())->rowsOf(sql, param);
}

int elapsedMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count());
}

} // namespace

TEST(CrashSafety, CollectorImportSurvivesKills) {
    WorkDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    const QString file = dir.filePath(u"coletor.txt"_s);
    QStringList expected; // what the pool holds after the whole file, in order
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < 6000; ++i) {
            const QString line = u"C%1;%2"_s.arg(i, 5, 10, QChar(u'0')).arg(i % 97 + 1);
            out.write(line.toUtf8() + "\r\n");
            expected << line;
        }
    }
    const auto clearPool = [&] { runInTransaction(db, {{"DELETE FROM EST265", {}}}); };
    int wholeImportMs = 0;
    {
        AppData data(db, Regional::brazilian());
        wholeImportMs = elapsedMs([&] { importCollectorFile(data.db(), file); });
    }
    ASSERT_EQ(rowsOf(db, "SELECT CODPRO, CAST(QTDCON AS INTEGER) FROM EST265 ORDER BY rowid"),
              expected);

    const int kills = killsPerScenario(kDefaultKills);
    int killed = 0;
    qsizetype linesKept = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(round);
        clearPool();
        killed += killDuring(
            [&] {
                AppData data(db, Regional::brazilian());
                importCollectorFile(data.db(), file);
            },
            wholeImportMs + 20);
        const Snapshot s = inspect(db);
        ASSERT_EQ(s.integrity.toStdString(), "ok");
        const QStringList pool =
            rowsOf(db, "SELECT CODPRO, CAST(QTDCON AS INTEGER) FROM EST265 ORDER BY rowid");
        ASSERT_LE(pool.size(), expected.size());
        ASSERT_EQ(pool, expected.mid(0, pool.size())) << "not the file's first lines";
        linesKept += pool.size();
        AppData reopened(db, Regional::brazilian());
    }
    std::printf("collector import: %d kills, %d during work (whole import %d ms), %lld lines "
                "kept in all\n",
                kills, killed, wholeImportMs, qlonglong(linesKept));
}

TEST(CrashSafety, InventoryPostingSurvivesKills) {
    WorkDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    constexpr int kProducts = 800; // more than one of the posting's commit groups
    // Products with one entry each, written straight: a thousand posts
    // would cost more than the kills.
    QStringList products;
    { AppData created(db, Regional::brazilian()); }
    std::vector<Statement> setup;
    for (int i = 0; i < kProducts; ++i) {
        products << u"I%1"_s.arg(i, 4, 10, QChar(u'0'));
        setup.push_back({"INSERT INTO PRO075 (CODPRO, DESPRO, PRECUS, PREVEN, ESTMIN, ESTMAX, "
                         "ESTATU) VALUES (?, 'Produto', 2.5, 0, 1, 1, 10)",
                         {products.last()}});
        setup.push_back({"INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, "
                         "VLRMOV, PREMED, ESTATU) VALUES (?, 1, '2026-12-01', 'Entrada', "
                         "'Movimento', 10, 25, 2.5, 10)",
                         {products.last()}});
        setup.push_back({"INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?, 1)", {products.last()}});
    }
    runInTransaction(db, setup);
    ASSERT_TRUE(consistencyProblems(inspect(db)).isEmpty());

    // A new inventory in "Acertos" over every product, each item one to three
    // units off its balance.
    const auto prepare = [&](int round) {
        const QString code = u"INV%1"_s.arg(round);
        std::map<QString, double> balances;
        for (const QString& row : rowsOf(db, "SELECT CODPRO, ESTATU FROM PRO075"))
            balances[row.section(u';', 0, 0)] = row.section(u';', 1).toDouble();
        std::vector<Statement> statements = {{"INSERT INTO EST260 (CODINV, DATENT, OBSINV, SITINV) "
                                              "VALUES (?, '2026-12-07', 'kill', 'Acertos')",
                                              {code}}};
        for (int i = 0; i < kProducts; ++i) {
            const double balance = balances.at(products[i]);
            const double counted = balance + ((i + round) % 2 ? 1 : -1) * (1 + i % 3);
            statements.push_back({"INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, "
                                  "SEQMOV) VALUES (?, ?, ?, ?, ?, 0)",
                                  {code, products[i], QString::number(balance),
                                   QString::number(counted), QString::number(counted - balance)}});
        }
        runInTransaction(db, statements);
        return code;
    };
    const QDate today(2026, 12, 7);
    int wholePostingMs = 0;
    {
        const QString code = prepare(0);
        AppData data(db, Regional::brazilian());
        wholePostingMs = elapsedMs([&] { postAdjustments(data.db(), u"Acertos"_s, code, today); });
    }

    const int kills = killsPerScenario(kDefaultKills);
    int killed = 0;
    qsizetype itemsPosted = 0;
    for (int round = 1; round <= kills; ++round) {
        SCOPED_TRACE(round);
        const QString code = prepare(round);
        killed += killDuring(
            [&] {
                AppData data(db, Regional::brazilian());
                postAdjustments(data.db(), u"Acertos"_s, code, today);
            },
            wholePostingMs + 20);

        const Snapshot s = inspect(db);
        const QStringList problems = consistencyProblems(s);
        ASSERT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        // Each item: its number and its movement, or neither.
        std::map<QString, qint64> posted;
        for (const QString& row :
             rowsOf(db, "SELECT CODPRO, SEQMOV FROM EST250 WHERE DOCORI = ?", code))
            posted[row.section(u';', 0, 0)] = row.section(u';', 1).toLongLong();
        const QStringList items =
            rowsOf(db, "SELECT CODPRO, SEQMOV, QTDCON FROM EST262 WHERE CODINV = ?", code);
        ASSERT_EQ(items.size(), kProducts);
        for (const QString& item : items) {
            const QString product = item.section(u';', 0, 0);
            const qint64 sequence = item.section(u';', 1, 1).toLongLong();
            const auto movement = posted.find(product);
            if (sequence == 0) {
                EXPECT_TRUE(movement == posted.end()) << product.toStdString() << " half posted";
            } else {
                ++itemsPosted;
                ASSERT_TRUE(movement != posted.end()) << product.toStdString() << " no movement";
                EXPECT_EQ(movement->second, sequence);
                EXPECT_EQ(*s.productBalance.at(product), item.section(u';', 2).toDouble())
                    << product.toStdString();
            }
        }
        AppData reopened(db, Regional::brazilian());
    }
    std::printf("inventory posting: %d kills, %d during work (whole posting %d ms), %lld items "
                "found posted whole\n",
                kills, killed, wholePostingMs, qlonglong(itemsPosted));
}
