// Two copies of the program on one file at the same time: posting
// movements, and starting for the first time.

#include "harness.h"

#include "data/core/errors.h"
#include "movements/core/recalculation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPostsPerCopy = 500;

// How a refused post reached the user.
const QString kSequenceTaken = u"foi usada por outro usuário"_s;
const QString kDuplicateKey = u"Já existe um registro com esta chave"_s;
const QString kBusy = u"ocupado"_s;

/// Posts `count` entries of 1 valued 2, the i-th of product codes[i % size];
/// a refused post is taken up again, as the user would after the message.
/// Logs "ok CODE SEQ" for each post and "conflict MESSAGE" for each refusal.
void postEntries(const QString& db, const QString& log, const QStringList& codes, int count,
                 StartGate& gate) {
    AppData data(db, Regional::brazilian());
    MovementPosting posting(data.db(), data.ADOTable_EST250);
    gate.waitOpen();
    for (int i = 0; i < count; ++i) {
        const QString& code = codes[i % codes.size()];
        for (int attempt = 0;; ++attempt) {
            try {
                const MovementTexts out =
                    postMovement(data, posting, code, u"Entrada"_s, u"1"_s, u"2"_s);
                appendLine(log, u"ok "_s + code + u' ' + out.sequence);
                break;
            } catch (const Error& e) {
                appendLine(log, u"conflict "_s + e.message().replace(u'\n', u' '));
                if (attempt > 1000)
                    throw;
            }
        }
    }
}

struct Outcome {
    int posts = 0;
    int sequenceTaken = 0;
    int duplicateKey = 0;
    int busy = 0;
    QStringList other;
    int conflicts() const { return sequenceTaken + duplicateKey + busy + int(other.size()); }
};

Outcome readOutcome(const QString& log) {
    Outcome o;
    for (const QString& line : readLines(log)) {
        if (line.startsWith(u"ok "_s))
            ++o.posts;
        else if (line.contains(kSequenceTaken))
            ++o.sequenceTaken;
        else if (line.contains(kDuplicateKey))
            ++o.duplicateKey;
        else if (line.contains(kBusy))
            ++o.busy;
        else
            o.other << line;
    }
    return o;
}

/// Runs two copies of postEntries at once; both must finish.
std::pair<Outcome, Outcome> postTogether(const QString& db, const QStringList& first,
                                         const QStringList& second, int count,
                                         const QString& logDir) {
    const QString logA = logDir + u"/a.log"_s;
    const QString logB = logDir + u"/b.log"_s;
    StartGate gate;
    Child a([&] { postEntries(db, logA, first, count, gate); });
    Child b([&] { postEntries(db, logB, second, count, gate); });
    gate.open();
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    return {readOutcome(logA), readOutcome(logB)};
}

} // namespace

// Both copies post 500 movements each, half of their own product and half of
// a product they share: nothing is lost, no number is given twice, every
// balance follows from the one before it.
TEST(TwoCopies, PostAtOnceLoseNothing) {
    QTemporaryDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    {
        AppData data(db, Regional::brazilian());
        for (const QString& code : {u"A"_s, u"B"_s, u"S"_s})
            addProduct(data, code);
    }
    const auto [a, b] =
        postTogether(db, {u"A"_s, u"S"_s}, {u"B"_s, u"S"_s}, kPostsPerCopy, dir.path());

    EXPECT_EQ(a.posts, kPostsPerCopy);
    EXPECT_EQ(b.posts, kPostsPerCopy);
    EXPECT_TRUE(a.other.isEmpty() && b.other.isEmpty())
        << (a.other + b.other).join(u'\n').toStdString();

    const Snapshot s = inspect(db);
    const QStringList problems = consistencyProblems(s);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    const std::map<QString, size_t> wanted = {
        {u"A"_s, kPostsPerCopy / 2}, {u"B"_s, kPostsPerCopy / 2}, {u"S"_s, kPostsPerCopy}};
    for (const auto& [code, count] : wanted) {
        SCOPED_TRACE(code.toStdString());
        ASSERT_EQ(s.movements.at(code).size(), count);
        // Entries of one: a balance that is not its own number means a post
        // computed from a stale previous movement.
        for (const StoredMovement& m : s.movements.at(code))
            ASSERT_EQ(*m.balance, double(m.sequence)) << "movement " << m.sequence;
        EXPECT_EQ(*s.productBalance.at(code), double(count));
    }
    std::printf("two copies: %d + %d posts kept; conflicts %d + %d (sequence message %d, "
                "key message %d, busy %d)\n",
                a.posts, b.posts, a.conflicts(), b.conflicts(), a.sequenceTaken + b.sequenceTaken,
                a.duplicateKey + b.duplicateKey, a.busy + b.busy);
}

// When the other copy took the number first, the user reads what to do:
// the message about the sequence used by another user, never a key error.
TEST(TwoCopies, ConflictsShowTheSequenceMessage) {
    QTemporaryDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    {
        AppData data(db, Regional::brazilian());
        addProduct(data, u"S"_s);
    }
    const auto [a, b] = postTogether(db, {u"S"_s}, {u"S"_s}, 150, dir.path());
    EXPECT_EQ(a.posts + b.posts, 300);
    EXPECT_GT(a.conflicts() + b.conflicts(), 0) << "the copies never met";
    EXPECT_EQ(a.duplicateKey + b.duplicateKey, 0) << "key message instead of the sequence one";
    EXPECT_EQ(a.sequenceTaken + b.sequenceTaken, a.conflicts() + b.conflicts());
    std::printf("same product: %d conflicts, %d with the sequence message\n",
                a.conflicts() + b.conflicts(), a.sequenceTaken + b.sequenceTaken);
}

// Two copies started together on a missing file both start.
TEST(TwoCopies, FirstStartsAtOnce) {
    constexpr int kRounds = 20;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir;
        const QString db = dir.filePath(u"ORVELA.mdb"_s);
        const QString log = dir.filePath(u"errors.log"_s);
        StartGate gate;
        const auto start = [&] {
            gate.waitOpen();
            try {
                AppData data(db, Regional::brazilian());
                data.ADOTable_PRO075.first();
            } catch (const Error& e) {
                appendLine(log, e.message());
                throw;
            }
        };
        Child a(start);
        Child b(start);
        gate.open();
        const int ra = a.wait();
        const int rb = b.wait();
        const QStringList errors = readLines(log);
        EXPECT_TRUE(ra == 0 && rb == 0)
            << "round " << round << ": " << errors.join(u" | ").toStdString();
        failures += (ra != 0) + (rb != 0);
        const Snapshot s = inspect(db);
        EXPECT_EQ(s.integrity.toStdString(), "ok");
        EXPECT_EQ(s.tables.size(), 8);
    }
    std::printf("first starts at once: %d rounds of two, %d failed\n", kRounds, failures);
}

// One copy posts entries of a product while the other recalculates that
// product's history again and again: no post is lost and every balance
// still follows from the one before it.
TEST(TwoCopies, RecalculationBesidePostingLosesNothing) {
    QTemporaryDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    {
        AppData data(db, Regional::brazilian());
        addProduct(data, u"S"_s);
    }
    constexpr int kPosts = 300;
    const QString logA = dir.filePath(u"a.log"_s);
    const QString logB = dir.filePath(u"b.log"_s);
    StartGate gate;
    Child poster([&] { postEntries(db, logA, {u"S"_s}, kPosts, gate); });
    Child recalculator([&] {
        AppData data(db, Regional::brazilian());
        gate.waitOpen();
        for (int i = 0; i < 150; ++i) {
            try {
                recalculateBalance(data.db(), u"S"_s);
                appendLine(logB, u"ok"_s);
            } catch (const Error& e) {
                appendLine(logB, u"conflict "_s + e.message());
            }
        }
    });
    gate.open();
    EXPECT_EQ(poster.wait(), 0);
    EXPECT_EQ(recalculator.wait(), 0);

    const Outcome a = readOutcome(logA);
    EXPECT_EQ(a.posts, kPosts);
    EXPECT_TRUE(a.other.isEmpty()) << a.other.join(u'\n').toStdString();
    const QStringList recalculations = readLines(logB);
    const qsizetype done = recalculations.count(u"ok"_s);
    EXPECT_GT(done, 0);
    const Snapshot s = inspect(db);
    const QStringList problems = consistencyProblems(s);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    ASSERT_EQ(s.movements.at(u"S"_s).size(), size_t(kPosts));
    for (const StoredMovement& m : s.movements.at(u"S"_s))
        ASSERT_EQ(*m.balance, double(m.sequence)) << "movement " << m.sequence;
    EXPECT_EQ(*s.productBalance.at(u"S"_s), double(kPosts));
    std::printf("recalculation beside posting: %d posts kept, %lld recalculations, %lld refused\n",
                a.posts, qlonglong(done), qlonglong(recalculations.size() - done));
}
