// Desks on one server database, where a server brings its own troubles: a
// server restarted under a working desk, and a desk killed while it posts.

#include "harness.h"

#include "data/core/errors.h"
#include "data/core/server_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

/// Restarts the test server as ./test.sh says to (ORVELA_TEST_PG_RESTART).
void restartServer() {
    const QString command = qEnvironmentVariable("ORVELA_TEST_PG_RESTART");
    ASSERT_FALSE(command.isEmpty()) << "ORVELA_TEST_PG_RESTART is not set";
    ASSERT_EQ(QProcess::execute(u"sh"_s, {u"-c"_s, command}), 0) << "the restart failed";
}

/// Every post that returned to its caller is stored; the store is sound.
void expectAcknowledgedPostsKept(const Store& store, const QStringList& acks) {
    const Snapshot s = store.inspect();
    const QStringList problems = consistencyProblems(s);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(lostPosts(s, acks).isEmpty())
        << "lost: " << lostPosts(s, acks).join(u", ").toStdString();
}

} // namespace

// The server goes away and comes back while a desk is open: the desk's next
// action says the connection was lost (or simply works), the one after it
// works, and nothing the desk was told was stored is missing.
TEST(ServerDesks, ARestartedServerIsSaidAndTheNextActionWorks) {
    const auto store = serverStore();
    const auto desk = store->open();
    addProduct(*desk, u"S"_s);
    MovementPosting posting(desk->db(), desk->ADOTable_EST250);
    QStringList acks;
    const auto post = [&] {
        const MovementTexts out =
            postMovement(*desk, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"2"_s);
        acks << u"S "_s + out.sequence;
    };
    for (int i = 0; i < 3; ++i)
        post();

    restartServer();
    QString said;
    try {
        post();
    } catch (const Error& e) {
        said = e.message();
        EXPECT_EQ(e.kind(), ErrorKind::Disconnected) << said.toStdString();
        EXPECT_TRUE(said.contains(u"A conexão com o servidor"_s) && said.contains(u"foi perdida"_s))
            << said.toStdString();
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_THROW(post());
    expectAcknowledgedPostsKept(*store, acks);
    std::printf("server restarted: first action %s; %lld posts kept\n",
                said.isEmpty() ? "went through" : "said the connection was lost",
                qlonglong(acks.size()));
}

// A desk killed at a random moment while it posts: the server rolls its
// work back whole, keeps every post that was acknowledged, and the other
// desks go on.
TEST(ServerDesks, ADeskKilledMidPostLeavesTheServerConsistent) {
    WorkDir dir;
    const auto store = serverStore();
    addProduct(*store->open(), u"S"_s);
    const QString log = dir.filePath(u"acks.log"_s);
    const int kills = killsPerScenario(10);
    int killed = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(round);
        Child desk([&] {
            const auto data = store->open();
            MovementPosting posting(data->db(), data->ADOTable_EST250);
            for (;;) {
                const MovementTexts out =
                    postMovement(*data, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"2"_s);
                appendLine(log, u"S "_s + out.sequence);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(randomBetween(50, 400)));
        desk.kill();
        const int status = desk.wait();
        EXPECT_TRUE(status == -SIGKILL) << "the desk failed with " << status;
        killed += status == -SIGKILL;
        expectAcknowledgedPostsKept(*store, readLines(log));
    }
    // A desk opened afterwards posts after the last stored movement.
    const auto desk = store->open();
    MovementPosting posting(desk->db(), desk->ADOTable_EST250);
    const MovementTexts out = postMovement(*desk, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"2"_s);
    EXPECT_EQ(out.sequence.toLongLong(), qint64(store->inspect().movements.at(u"S"_s).size()));
    std::printf("desk killed mid-post: %d kills, %lld posts acknowledged and kept\n", killed,
                qlonglong(readLines(log).size()));
}

// Immediate restarts (a crash) at random moments while a desk posts: every
// post the desk was told was stored is there, and none it was told was not
// stored is there; an in-doubt post the server could not tell of is said so.
TEST(ServerDesks, ImmediateRestartsMidPostNeverContradictWhatTheDeskWasTold) {
    const auto store = serverStore();
    const auto desk = store->open();
    addProduct(*desk, u"S"_s);
    MovementPosting posting(desk->db(), desk->ADOTable_EST250);
    QString restart = qEnvironmentVariable("ORVELA_TEST_PG_RESTART");
    ASSERT_TRUE(restart.contains(u"-m fast"_s));
    restart.replace(u"-m fast"_s, u"-m immediate"_s);

    const int restarts = killsPerScenario(6);
    std::atomic<bool> done = false;
    std::thread crasher([&] {
        for (int i = 0; i < restarts; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(randomBetween(100, 700)));
            QProcess::execute(u"sh"_s, {u"-c"_s, restart});
        }
        done = true;
    });
    std::set<int> acked, notStored, unknown;
    for (int quantity = 1; !done; ++quantity) {
        try {
            postMovement(*desk, posting, u"S"_s, u"Entrada"_s, QString::number(quantity), u"1"_s);
            acked.insert(quantity);
        } catch (const InDoubtError& e) {
            (e.outcome() == CommitOutcome::NotCommitted ? notStored : unknown).insert(quantity);
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(u"não foi gravado"_s) ||
                        e.message().contains(u"Nada foi gravado"_s) ||
                        e.kind() == ErrorKind::Conflict)
                << e.message().toStdString();
            notStored.insert(quantity);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    crasher.join();
    std::set<int> stored;
    const Snapshot held = store->inspect();
    for (const StoredMovement& m : held.movements.at(u"S"_s))
        stored.insert(int(m.quantity.value_or(0)));
    for (const int q : acked)
        EXPECT_TRUE(stored.count(q)) << "acknowledged and lost: " << q;
    for (const int q : notStored)
        EXPECT_FALSE(stored.count(q)) << "said not stored, yet stored: " << q;
    const QStringList problems = consistencyProblems(held);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    std::printf("%d immediate restarts: %zu posts acknowledged, %zu said not stored, %zu in doubt "
                "(%zu of them stored)\n",
                restarts, acked.size(), notStored.size(), unknown.size(),
                size_t(std::count_if(unknown.begin(), unknown.end(),
                                     [&](int q) { return stored.count(q) > 0; })));
}

// A desk frozen inside its transaction (SIGSTOP, as a closed laptop lid): the
// server ends its session after the idle bound, so another desk posts within
// about a minute, told meanwhile which workstation holds it.
TEST(ServerDesks, AFrozenDeskHoldsAnotherForAboutAMinute) {
    WorkDir dir;
    const auto store = serverStore();
    addProduct(*store->open(), u"S"_s);
    const QString flag = dir.filePath(u"frozen"_s);
    Child frozen([&] {
        const auto data = store->open();
        Database::Transaction held(data->db(), Lock::Write);
        appendLine(flag, u"held"_s);
        ::raise(SIGSTOP);
    });
    while (!QFile::exists(flag))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto desk = store->open();
    MovementPosting posting(desk->db(), desk->ADOTable_EST250);
    QElapsedTimer clock;
    clock.start();
    QString said;
    int refused = 0;
    for (bool posted = false; !posted && clock.elapsed() < 150000;) {
        try {
            postMovement(*desk, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"1"_s);
            posted = true;
        } catch (const Error& e) {
            said = e.message();
            ++refused;
        }
    }
    const qint64 held = clock.elapsed();
    frozen.kill();
    frozen.wait();
    EXPECT_LT(held, 85000);
    EXPECT_TRUE(said.contains(u"ocupado por outro programa"_s) &&
                said.contains(QSysInfo::machineHostName()))
        << said.toStdString();
    std::printf("a frozen desk held another for %.1f s (%d refusals, the last: %s)\n",
                double(held) / 1000, refused, qPrintable(said));
}

/// Counts how often the window would have been given its turn.
struct CountingWait : ServerWait {
    bool stillWaiting(const QString&, std::chrono::milliseconds, const QString&) override {
        ++calls;
        return false;
    }
    void finished() override {}
    int calls = 0;
};

// A paused server (every process of it stopped) answers a posting desk with
// a message within 30 s, and the window is given its turn all along.
TEST(ServerDesks, APausedServerIsAnsweredWithinThirtySeconds) {
    const auto store = serverStore();
    const auto desk = store->open();
    addProduct(*desk, u"S"_s);
    MovementPosting posting(desk->db(), desk->ADOTable_EST250);
    postMovement(*desk, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"1"_s);

    const QString restart = qEnvironmentVariable("ORVELA_TEST_PG_RESTART");
    const QString data = QRegularExpression(u"-D (\\S+)"_s).match(restart).captured(1);
    QFile pidFile(QDir(data).filePath(u"postmaster.pid"_s));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << data.toStdString();
    const int postmaster = pidFile.readLine().trimmed().toInt();
    std::vector<int> server{postmaster};
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (entry.toInt() > 0 && stat.open(QIODevice::ReadOnly) &&
            stat.readAll().split(')').last().split(' ').value(2).toInt() == postmaster)
            server.push_back(entry.toInt());
    }
    CountingWait wait;
    setServerWait(&wait);
    for (const int pid : server)
        ::kill(pid, SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    QString said;
    try {
        postMovement(*desk, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"1"_s);
    } catch (const Error& e) {
        said = e.message();
    }
    const qint64 answered = clock.elapsed();
    for (const int pid : server)
        ::kill(pid, SIGCONT);
    setServerWait(nullptr);
    EXPECT_FALSE(said.isEmpty());
    EXPECT_LT(answered, 30000);
    EXPECT_GT(wait.calls, 100);
    std::printf("a paused server answered in %.1f s (the window given its turn %d times): %s\n",
                double(answered) / 1000, wait.calls, qPrintable(said));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NO_THROW(postMovement(*desk, posting, u"S"_s, u"Entrada"_s, u"1"_s, u"1"_s));
}
