// Two copies of the program on one file, or two desks on one server
// database, at the same time: posting movements, recalculating, posting an
// inventory, and starting for the first time.

#include "harness.h"

#include "data/core/errors.h"
#include "inventory/core/inventory_closing.h"
#include "inventory/core/inventory_selection.h"
#include "movements/core/recalculation.h"

#include <QDate>

#include <optional>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPostsPerCopy = 500;

/// The same tests run by copies on one file and by desks on one server
/// database (the program built with ORVELA_DESKS_ON_SERVER).
std::unique_ptr<Store> storeIn(const QString& folder) {
#ifdef ORVELA_DESKS_ON_SERVER
    Q_UNUSED(folder);
    return serverStore();
#else
    return fileStore(folder);
#endif
}

// How a refused post reached the user.
const QString kSequenceTaken = u"foi usada por outro usuário"_s;
const QString kDuplicateKey = u"Já existe um registro com esta chave"_s;
const QString kBusy = u"ocupado"_s;

/// Posts `count` entries of 1 valued 2, the i-th of product codes[i % size];
/// a refused post is taken up again, as the user would after the message.
/// Logs "ok CODE SEQ" for each post and "conflict MESSAGE" for each refusal.
void postEntries(const Store& store, const QString& log, const QStringList& codes, int count,
                 StartGate& gate) {
    const auto desk = store.open();
    AppData& data = *desk;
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
std::pair<Outcome, Outcome> postTogether(const Store& db, const QStringList& first,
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
    WorkDir dir;
    const auto store = storeIn(dir.path());
    for (const QString& code : {u"A"_s, u"B"_s, u"S"_s})
        addProduct(*store->open(), code);
    const auto [a, b] =
        postTogether(*store, {u"A"_s, u"S"_s}, {u"B"_s, u"S"_s}, kPostsPerCopy, dir.path());

    EXPECT_EQ(a.posts, kPostsPerCopy);
    EXPECT_EQ(b.posts, kPostsPerCopy);
    EXPECT_TRUE(a.other.isEmpty() && b.other.isEmpty())
        << (a.other + b.other).join(u'\n').toStdString();

    const Snapshot s = store->inspect();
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

// Both copies post 500 entries of the same product. When the other copy
// took the number first, the user reads what to do: the message about the
// sequence used by another user, never a key error; taken up again, every
// post is kept once, numbered 1..1000, the balance their sum.
TEST(TwoCopies, SameProductConflictsShowTheSequenceMessageAndLoseNothing) {
    WorkDir dir;
    const auto store = storeIn(dir.path());
    addProduct(*store->open(), u"S"_s);
    const auto [a, b] = postTogether(*store, {u"S"_s}, {u"S"_s}, kPostsPerCopy, dir.path());
    EXPECT_EQ(a.posts + b.posts, 2 * kPostsPerCopy);
    EXPECT_GT(a.conflicts() + b.conflicts(), 0) << "the copies never met";
    EXPECT_EQ(a.duplicateKey + b.duplicateKey, 0) << "key message instead of the sequence one";
    EXPECT_EQ(a.sequenceTaken + b.sequenceTaken, a.conflicts() + b.conflicts());
    const Snapshot s = store->inspect();
    const QStringList problems = consistencyProblems(s); // numbers 1..n, none twice
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    ASSERT_EQ(s.movements.at(u"S"_s).size(), size_t(2 * kPostsPerCopy));
    EXPECT_EQ(*s.productBalance.at(u"S"_s), double(2 * kPostsPerCopy));
    std::printf("same product: %d + %d posts kept, %d conflicts, %d with the sequence message\n",
                a.posts, b.posts, a.conflicts() + b.conflicts(), a.sequenceTaken + b.sequenceTaken);
}

// Two copies started together on a missing file both start.
TEST(TwoCopies, FirstStartsAtOnce) {
    constexpr int kRounds = 20;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        WorkDir dir;
        const auto store = storeIn(dir.path());
        const QString log = dir.filePath(u"errors.log"_s);
        StartGate gate;
        const auto start = [&] {
            gate.waitOpen();
            try {
                store->open()->ADOTable_PRO075.first();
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
        const Snapshot s = store->inspect();
        EXPECT_EQ(s.integrity.toStdString(), "ok");
        EXPECT_EQ(s.tables.size(), 8);
    }
    std::printf("first starts at once: %d rounds of two, %d failed\n", kRounds, failures);
}

// One copy posts entries of a product while the other recalculates that
// product's history again and again: no post is lost and every balance
// still follows from the one before it.
TEST(TwoCopies, RecalculationBesidePostingLosesNothing) {
    WorkDir dir;
    const auto store = storeIn(dir.path());
    addProduct(*store->open(), u"S"_s);
    constexpr int kPosts = 300;
    const QString logA = dir.filePath(u"a.log"_s);
    const QString logB = dir.filePath(u"b.log"_s);
    StartGate gate;
    Child poster([&] { postEntries(*store, logA, {u"S"_s}, kPosts, gate); });
    Child recalculator([&] {
        const auto data = store->open();
        gate.waitOpen();
        for (int i = 0; i < 150; ++i) {
            try {
                recalculateBalance(data->db(), u"S"_s);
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
    const Snapshot s = store->inspect();
    const QStringList problems = consistencyProblems(s);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    ASSERT_EQ(s.movements.at(u"S"_s).size(), size_t(kPosts));
    for (const StoredMovement& m : s.movements.at(u"S"_s))
        ASSERT_EQ(*m.balance, double(m.sequence)) << "movement " << m.sequence;
    EXPECT_EQ(*s.productBalance.at(u"S"_s), double(kPosts));
    std::printf("recalculation beside posting: %d posts kept, %lld recalculations, %lld refused\n",
                a.posts, qlonglong(done), qlonglong(recalculations.size() - done));
}

// One copy posts an inventory's adjustments while the other posts entries
// of the same products: every number is given once, every balance follows
// from the movement before it, and the inventory is posted whole.
TEST(TwoCopies, InventoryPostingBesidePostingLosesNothing) {
    WorkDir dir;
    const auto store = storeIn(dir.path());
    constexpr int kProducts = 60;
    constexpr int kEntries = 240;
    QStringList products;
    store->open();
    std::vector<Statement> setup = {{"INSERT INTO EST260 (CODINV, DATENT, OBSINV, SITINV) VALUES "
                                     "('INV', '2026-12-07', 'duas cópias', 'Acertos')",
                                     {}}};
    for (int i = 0; i < kProducts; ++i) {
        products << u"I%1"_s.arg(i, 3, 10, QChar(u'0'));
        setup.push_back({"INSERT INTO PRO075 (CODPRO, DESPRO, PRECUS, PREVEN, ESTMIN, ESTMAX, "
                         "ESTATU) VALUES (?, 'Produto', 2, 0, 1, 1, 10)",
                         {products.last()}});
        setup.push_back({"INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, "
                         "VLRMOV, PREMED, ESTATU) VALUES (?, 1, '2026-12-01', 'Entrada', "
                         "'Movimento', 10, 20, 2, 10)",
                         {products.last()}});
        setup.push_back({"INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?, 1)", {products.last()}});
        setup.push_back({"INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV) "
                         "VALUES ('INV', ?, 10, 12, 2, 0)",
                         {products.last()}});
    }
    store->runInTransaction(setup);

    const QString logA = dir.filePath(u"a.log"_s);
    const QString logB = dir.filePath(u"b.log"_s);
    StartGate gate;
    Child closer([&] {
        const auto data = store->open();
        gate.waitOpen();
        for (int attempt = 0;; ++attempt) {
            try {
                postAdjustments(data->db(), u"Acertos"_s, u"INV"_s, QDate(2026, 12, 7));
                appendLine(logA, u"ok"_s);
                return;
            } catch (const Error& e) {
                appendLine(logA, u"conflict "_s + e.message());
                if (attempt > 100)
                    throw;
            }
        }
    });
    Child poster([&] {
        const auto data = store->open();
        MovementPosting posting(data->db(), data->ADOTable_EST250);
        gate.waitOpen();
        for (int i = 0; i < kEntries; ++i)
            for (int attempt = 0;; ++attempt) {
                try {
                    postMovement(*data, posting, products[i % kProducts], u"Entrada"_s, u"1"_s,
                                 u"2"_s);
                    appendLine(logB, u"ok"_s);
                    break;
                } catch (const Error& e) {
                    appendLine(logB, u"conflict "_s + e.message());
                    if (attempt > 1000)
                        throw;
                }
            }
    });
    gate.open();
    EXPECT_EQ(closer.wait(), 0);
    EXPECT_EQ(poster.wait(), 0);

    EXPECT_EQ(readLines(logB).count(u"ok"_s), kEntries);
    EXPECT_EQ(readLines(logA).count(u"ok"_s), 1);
    const Snapshot s = store->inspect();
    const QStringList problems = consistencyProblems(s);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // Every item has its adjustment, numbered as the movement it points at.
    const QStringList unposted = store->rowsOf(
        "SELECT CODPRO FROM EST262 WHERE CODINV = 'INV' AND (SEQMOV IS NULL OR SEQMOV = 0 "
        "OR NOT EXISTS (SELECT 1 FROM EST250 m WHERE m.CODPRO = EST262.CODPRO AND "
        "m.SEQMOV = EST262.SEQMOV AND m.TIPMOV = 'Acerto'))");
    EXPECT_TRUE(unposted.isEmpty()) << unposted.join(u',').toStdString();
    qsizetype movements = 0;
    for (const auto& [code, rows] : s.movements)
        movements += qsizetype(rows.size());
    EXPECT_EQ(movements, kProducts + kEntries + kProducts);
    std::printf("inventory posting beside posting: %d entries and %d adjustments kept; %lld + "
                "%lld refusals taken up again\n",
                kEntries, kProducts, qlonglong(readLines(logA).size() - 1),
                qlonglong(readLines(logB).size() - kEntries));
}

// Two copies press "Lançar Acertos" on one inventory at the same moment, 20
// times over, a new inventory each round: every item is posted once. In
// half the rounds each copy passes what its page read, as the page does.
TEST(TwoCopies, PostingOneInventoryTogetherPostsEveryItemOnce) {
    WorkDir dir;
    const auto store = storeIn(dir.path());
    constexpr int kRounds = 20;
    constexpr int kItems = 8;
    QStringList products;
    store->open();
    std::vector<Statement> setup;
    for (int i = 0; i < kItems; ++i) {
        products << u"Q%1"_s.arg(i);
        setup.push_back({"INSERT INTO PRO075 (CODPRO, DESPRO, PRECUS, PREVEN, ESTMIN, ESTMAX, "
                         "ESTATU) VALUES (?, 'Produto', 2, 0, 1, 1, 12)",
                         {products.last()}});
        setup.push_back({"INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, "
                         "VLRMOV, PREMED, ESTATU) VALUES (?, 1, '2026-12-01', 'Entrada', "
                         "'Movimento', 12, 24, 2, 12)",
                         {products.last()}});
        setup.push_back({"INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?, 1)", {products.last()}});
    }
    store->runInTransaction(setup);

    int doubled = 0;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString code = u"R%1"_s.arg(round, 2, 10, QChar(u'0'));
        std::vector<Statement> inventory = {
            {"INSERT INTO EST260 (CODINV, DATENT, OBSINV, SITINV) VALUES (?, '2026-12-07', "
             "'duas cópias', 'Acertos')",
             {code}}};
        for (const QString& product : products)
            inventory.push_back({"INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, "
                                 "SEQMOV) VALUES (?, ?, 12, 10, -2, 0)",
                                 {code, product}});
        store->runInTransaction(inventory);

        const bool asThePage = round % 2 == 0;
        const QString log = dir.filePath(u"round%1.log"_s.arg(round));
        StartGate gate;
        const auto press = [&] {
            const auto data = store->open();
            std::optional<ShownInventory> shown;
            if (asThePage) {
                data->ADOTable_EST260.open();
                data->ADOTable_EST260.locate(u"CODINV"_s, code);
                loadInventoryItems(data->ADOQuery_PES_EST262, code);
                shown = shownInventory(data->ADOTable_EST260, data->ADOQuery_PES_EST262);
            }
            gate.waitOpen();
            try {
                postAdjustments(data->db(), u"Acertos"_s, code, QDate(2026, 12, 7), {},
                                shown ? &*shown : nullptr);
                appendLine(log, u"ok"_s);
            } catch (const Error& e) {
                appendLine(log, e.kind() == ErrorKind::Changed ? u"changed"_s
                                                               : u"error "_s + e.message());
            }
        };
        Child a(press);
        Child b(press);
        gate.open();
        EXPECT_EQ(a.wait(), 0);
        EXPECT_EQ(b.wait(), 0);
        const QStringList outcome = readLines(log);
        EXPECT_GE(outcome.count(u"ok"_s), 1) << "round " << round;
        EXPECT_EQ(outcome.count(u"ok"_s) + outcome.count(u"changed"_s), 2)
            << "round " << round << ": " << outcome.join(u" | "_s).toStdString();
        refused += int(outcome.count(u"changed"_s));
        const QStringList posted =
            store->rowsOf("SELECT CODPRO FROM EST250 WHERE DOCORI = ? ORDER BY CODPRO", code);
        EXPECT_EQ(posted, products) << "round " << round;
        doubled += posted.size() > products.size();
    }
    const Snapshot s = store->inspect();
    const QStringList problems = consistencyProblems(s);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    std::printf("one inventory posted by two copies at once: %d rounds, %d with an item posted "
                "twice, %d presses refused as out of date\n",
                kRounds, doubled, refused);
}
