// A child process does real work on a database file and is killed with
// SIGKILL at a random moment, many times over; after every kill the file
// must be sound, open normally and hold nothing half done.

#include "harness.h"

#include "data/core/errors.h"
#include "movements/core/recalculation.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <unistd.h>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultKills = 50;

std::string tablesOf(const Snapshot& s) {
    return s.tables.join(u',').toStdString();
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/// Runs `body` in a child and kills it after `delayMs`; false when the child
/// ended on its own before that (it must not fail then).
bool killDuring(const std::function<void()>& body, int delayMs) {
    Child child(body);
    sleepMs(delayMs);
    child.kill();
    const int status = child.wait();
    EXPECT_TRUE(status == -SIGKILL || status == 0) << "the child failed with " << status;
    return status == -SIGKILL;
}

/// The file opens as the program opens it, and can be used.
QString openProblem(const QString& path) {
    try {
        AppData data(path, Regional::brazilian());
        data.ADOTable_PRO075.first();
        return {};
    } catch (const Error& e) {
        return e.message();
    }
}

std::string joined(const QStringList& problems) {
    return problems.join(u'\n').toStdString();
}

/// The child's own generator: forked children must not repeat the parent's numbers.
std::mt19937 childGenerator() {
    return std::mt19937(unsigned(::getpid()) * 2654435761u ^ unsigned(std::random_device{}()));
}

} // namespace

// Posting movements: the counter, the movement and the product are written
// together or not at all, and every post that returned stays stored.
TEST(CrashSafety, PostingSurvivesKills) {
    WorkDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    const QString log = dir.filePath(u"acks.log"_s);
    const QStringList products = {u"P1"_s, u"P2"_s, u"p3"_s, u"CODIGO-LONGO-4"_s};
    {
        AppData data(db, Regional::brazilian());
        for (const QString& code : products)
            addProduct(data, code);
    }

    const int kills = killsPerScenario(kDefaultKills);
    int killed = 0;
    qsizetype posted = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(round);
        killed += killDuring(
            [&] {
                std::mt19937 gen = childGenerator();
                AppData data(db, Regional::brazilian());
                MovementPosting posting(data.db(), data.ADOTable_EST250);
                for (;;) {
                    const QString code = products[gen() % products.size()];
                    const bool entry = gen() % 3 != 0;
                    const bool adjustment = gen() % 5 == 0;
                    const QString quantity = QString::number(1 + gen() % 20);
                    const QString value = QString::number(1 + gen() % 500) + u",25"_s;
                    const MovementTexts out = postMovement(
                        data, posting, code, entry ? u"Entrada"_s : u"Saída"_s, quantity,
                        adjustment ? u"0"_s : value, adjustment ? u"Acerto"_s : u"Movimento"_s);
                    appendLine(log, code + u' ' + out.sequence);
                }
            },
            randomBetween(1, 250));

        const Snapshot s = inspect(db);
        const QStringList problems = consistencyProblems(s);
        ASSERT_TRUE(problems.isEmpty()) << joined(problems);
        // Every post that returned to its caller is in the file.
        const QStringList acks = readLines(log);
        ASSERT_TRUE(lostPosts(s, acks).isEmpty()) << "lost: " << joined(lostPosts(s, acks));
        posted = acks.size();
        const QString open = openProblem(db);
        ASSERT_TRUE(open.isEmpty()) << open.toStdString();
    }
    std::printf("posting: %d kills, %d during work, %lld posts acknowledged and kept\n", kills,
                killed, qlonglong(posted));
    EXPECT_GT(killed, kills / 2);
}

// A first start, creating the file and its tables, killed at any moment:
// the next start completes it or creates it again, and never refuses it.
TEST(CrashSafety, FirstStartSurvivesKills) {
    const int kills = killsPerScenario(kDefaultKills);
    int killed = 0;
    int starts = 0;
    int interrupted = 0;
    int rounds = 0;
    for (; rounds < kills; ++rounds) {
        const int round = rounds;
        SCOPED_TRACE(round);
        WorkDir dir;
        const QString log = dir.filePath(u"acks.log"_s);
        // One first start after another, each in a directory of its own, so
        // that every kill lands in the middle of one.
        killed += killDuring(
            [&] {
                for (int i = 0;; ++i) {
                    const QString sub = dir.filePath(QString::number(i));
                    QDir().mkpath(sub);
                    AppData data(sub + u"/ORVELA.mdb"_s, Regional::brazilian());
                    appendLine(log, QString::number(i));
                }
            },
            randomBetween(1, 60));

        const QStringList acks = readLines(log);
        starts += int(acks.size());
        const QStringList subs = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& sub : subs) {
            const QString db = dir.filePath(sub + u"/ORVELA.mdb"_s);
            if (!QFile::exists(db))
                continue;
            const bool acknowledged = acks.contains(sub);
            if (acknowledged) {
                const Snapshot before = inspect(db);
                EXPECT_EQ(tablesOf(before), storeTableNames().join(u',').toStdString())
                    << "finished first start " << sub.toStdString();
            } else {
                ++interrupted;
            }
            const QString open = openProblem(db);
            EXPECT_TRUE(open.isEmpty())
                << "start " << sub.toStdString() << " after a kill: " << open.toStdString();
            const Snapshot after = inspect(db);
            EXPECT_EQ(after.integrity.toStdString(), "ok");
            EXPECT_EQ(tablesOf(after), storeTableNames().join(u',').toStdString())
                << "start " << sub.toStdString();
        }
        if (HasFailure()) {
            ++rounds;
            break;
        }
    }
    std::printf("first start: %d kills, %d during work, %d starts finished, %d files left "
                "half made and opened again\n",
                rounds, killed, starts, interrupted);
}

// Recalculation rewrites a whole history in one go: after a kill each
// product is wholly as it was or wholly recalculated.
TEST(CrashSafety, RecalculationSurvivesKills) {
    WorkDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    const QString log = dir.filePath(u"acks.log"_s);
    const QStringList products = {u"R1"_s, u"R2"_s, u"R3"_s};
    constexpr double kSpoiled = -999999;

    // A history for each product, and the values its recalculation gives.
    std::map<QString, std::vector<std::pair<double, double>>> expected;
    {
        AppData data(db, Regional::brazilian());
        MovementPosting posting(data.db(), data.ADOTable_EST250);
        std::mt19937 gen(7);
        for (const QString& code : products) {
            addProduct(data, code);
            for (int i = 0; i < 60; ++i) {
                const bool entry = i % 3 != 2;
                postMovement(data, posting, code, entry ? u"Entrada"_s : u"Saída"_s,
                             QString::number(1 + gen() % 9), QString::number(10 + gen() % 90));
            }
            recalculateBalance(data.db(), code);
        }
    }
    const Snapshot reference = inspect(db);
    for (const QString& code : products)
        for (const StoredMovement& m : reference.movements.at(code))
            expected[code].emplace_back(*m.balance, *m.average);

    const auto spoil = [&](const QString& code) {
        runInTransaction(db, {{"UPDATE EST250 SET ESTATU = -999999, PREMED = -999999 "
                               "WHERE CODPRO = ?",
                               {code}},
                              {"UPDATE PRO075 SET ESTATU = -999999 WHERE CODPRO = ?", {code}}});
    };
    for (const QString& code : products)
        spoil(code);

    const int kills = killsPerScenario(kDefaultKills);
    int killed = 0;
    int recalculations = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(round);
        killed += killDuring(
            [&] {
                AppData data(db, Regional::brazilian());
                for (int i = 0;; ++i) {
                    const QString& code = products[i % products.size()];
                    // A lower-case mark before the work, upper case once it returned.
                    appendLine(log, u"r "_s + code);
                    recalculateBalance(data.db(), code);
                    appendLine(log, u"R "_s + code);
                    appendLine(log, u"s "_s + code);
                    spoil(code);
                    appendLine(log, u"S "_s + code);
                }
            },
            randomBetween(1, 120));

        const Snapshot s = inspect(db);
        const QStringList problems = consistencyProblems(s);
        ASSERT_TRUE(problems.isEmpty()) << joined(problems);
        std::map<QString, QString> lastMark;
        const QStringList acks = readLines(log);
        for (const QString& line : acks) {
            lastMark[line.mid(2)] = line.left(1);
            recalculations += line.startsWith(u'R');
        }
        for (const QString& code : products) {
            const std::vector<StoredMovement>& rows = s.movements.at(code);
            ASSERT_EQ(rows.size(), expected[code].size());
            bool allRecalculated = true;
            bool allSpoiled = true;
            for (size_t i = 0; i < rows.size(); ++i) {
                const std::pair<double, double> values{*rows[i].balance, *rows[i].average};
                allRecalculated = allRecalculated && values == expected[code][i];
                allSpoiled = allSpoiled && values == std::pair{kSpoiled, kSpoiled};
            }
            ASSERT_TRUE(allRecalculated || allSpoiled)
                << code.toStdString() << " was left half recalculated";
            const QString mark = lastMark[code];
            if (mark == u"R") {
                EXPECT_TRUE(allRecalculated) << code.toStdString() << ": recalculation lost";
            } else if (mark == u"S") {
                EXPECT_TRUE(allSpoiled) << code.toStdString();
            }
        }
        const QString open = openProblem(db);
        ASSERT_TRUE(open.isEmpty()) << open.toStdString();
    }
    std::printf("recalculation: %d kills, %d during work, %d recalculations acknowledged\n", kills,
                killed, recalculations);
    EXPECT_GT(killed, kills / 2);
}

// The collector import and the inventory posting join here, each with a
// child that imports or posts, and a check that an import holds the lines
// before the kill and nothing else, and that every inventory item is posted
// wholly or not at all.

// The checks above are only worth something if they see a half-done post:
// a counter ahead of its movements, a product balance not the last
// movement's, a gap in the numbers, a movement without its balance.
TEST(CrashSafety, InspectionSeesHalfDoneWork) {
    WorkDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    {
        AppData data(db, Regional::brazilian());
        MovementPosting posting(data.db(), data.ADOTable_EST250);
        addProduct(data, u"P"_s);
        postMovement(data, posting, u"P"_s, u"Entrada"_s, u"2"_s, u"10"_s);
    }
    ASSERT_TRUE(consistencyProblems(inspect(db)).isEmpty());
    const std::vector<std::vector<Statement>> faults = {
        {{"UPDATE EST200 SET ULTSEQ = 2", {}}},
        {{"UPDATE PRO075 SET ESTATU = 3", {}}},
        {{"INSERT INTO EST250 (CODPRO, SEQMOV, ENTSAI, QTDMOV, VLRMOV, ESTATU, PREMED) "
          "VALUES ('P', 3, 'Entrada', 1, 1, 2, 5)",
          {}},
         {"UPDATE EST200 SET ULTSEQ = 3", {}}},
        {{"UPDATE EST250 SET PREMED = NULL", {}}},
        {{"INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES ('Q', 1)", {}}},
    };
    for (size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        QTemporaryDir copy;
        const QString path = copy.filePath(u"ORVELA.mdb"_s);
        ASSERT_TRUE(QFile::copy(db, path));
        runInTransaction(path, faults[i]);
        EXPECT_FALSE(consistencyProblems(inspect(path)).isEmpty());
    }
}
