// Desks on one server database, where a server brings its own troubles: a
// server restarted under a working desk, and a desk killed while it posts.

#include "harness.h"

#include "data/core/errors.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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
