// The day's copy under two copies of the program started together (one of
// them killed at a random moment) and on a full disk.

#include "harness.h"

#include "backup/core/daily_backup.h"
#include "backup/core/restore_backup.h"
#include "data/core/errors.h"
#include "reports/core/line_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

/// A file of a few thousand movements (~2 MB): big enough for a copy to take
/// many steps, small enough for a fast test.
void fillMovements(const QString& db, int rows) {
    std::vector<Statement> statements;
    for (int i = 0; i < rows; ++i)
        statements.push_back({"INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, DOCORI) VALUES (?, ?, "
                              "'2026-12-07', ?)",
                              {u"P%1"_s.arg(i % 50), QString::number(i + 1), QString(300, u'd')}});
    runInTransaction(db, statements);
}

std::size_t rowsOf(const Snapshot& s) {
    std::size_t n = 0;
    for (const auto& [code, rows] : s.movements)
        n += rows.size();
    return n;
}

/// Makes the day's copy and logs how it went: "Made", "NotDue", "Skipped"
/// or "Failed <why>".
void copyAndLog(const QString& db, const QString& log, StartGate& gate, int delayMs) {
    gate.waitOpen();
    ::usleep(useconds_t(delayMs) * 1000);
    const BackupResult r = runDailyBackup(db, QDate(2026, 12, 7));
    static const char* names[] = {"Made", "NotDue", "Skipped", "Failed"};
    appendLine(log, QString::fromLatin1(names[int(r.outcome)]) + u' ' + r.error);
}

/// Enters a mount namespace of its own, where a tmpfs of `size` may be
/// mounted without touching the machine's mounts.
bool privateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        const auto write = [](const char* path, const QByteArray& text) {
            QFile f(QString::fromLatin1(path));
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        write("/proc/self/setgroups", "deny");
        if (!write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

TEST(BackupCopies, TwoCopiesStartingTogetherMakeOneSoundCopy) {
    WorkDir dir;
    const QString db = dir.filePath(u"ORVELA.mdb"_s);
    { AppData create(db, Regional::brazilian()); }
    fillMovements(db, 6000);
    const Snapshot live = inspect(db);
    const int rounds = 16;
    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        QDir(backupFolder(db)).removeRecursively();
        const QString logA = dir.filePath(u"a%1.log"_s.arg(round));
        const QString logB = dir.filePath(u"b%1.log"_s.arg(round));
        // One gate for both: a gate's pipe stays open in every child forked
        // after it.
        StartGate gate;
        const int gap = randomBetween(0, 30);
        Child a([&] { copyAndLog(db, logA, gate, 0); });
        Child b([&] { copyAndLog(db, logB, gate, gap); });
        gate.open();
        // Every other round one of them dies on the way: the second, or the
        // first, which most often holds the copy.
        Child* victim = round % 4 == 1 ? &b : round % 4 == 3 ? &a : nullptr;
        if (victim) {
            ::usleep(useconds_t(gap + randomBetween(0, 12)) * 1000);
            victim->kill();
        }
        for (Child* c : {&a, &b}) {
            const int status = c->wait();
            if (c == victim && status < 0)
                ++killed;
            else
                EXPECT_EQ(status, 0);
        }

        // No copy of the program says the day's copy failed.
        for (const QString& log : {logA, logB})
            for (const QString& line : readLines(log))
                EXPECT_FALSE(line.startsWith(u"Failed"_s)) << line.toStdString();
        // The day's copy, when there is one, is sound and whole.
        const QString copy = QDir(backupFolder(db)).filePath(u"ORVELA-2026-12-07.mdb"_s);
        if (!QFileInfo::exists(copy))
            continue;
        const Snapshot s = inspect(copy);
        EXPECT_EQ(s.integrity, u"ok"_s) << "round " << round;
        EXPECT_EQ(rowsOf(s), rowsOf(live)) << "round " << round;
        EXPECT_FALSE(QFileInfo::exists(copy + u"-wal"_s));
    }
    // A copy still gets made by the next start after a killed one.
    EXPECT_NE(runDailyBackup(db, QDate(2026, 12, 7)).outcome, BackupResult::Outcome::Failed);
    std::printf("%d rounds, %d with a copy killed at work\n", rounds, killed);
}

TEST(BackupCopies, AFullDiskIsSaidToBeFull) {
    WorkDir dir;
    const QString disk = dir.filePath(u"disk"_s);
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString log = dir.filePath(u"full.log"_s);
    Child child([&] {
        if (!privateMounts() ||
            ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=4m") != 0)
            ::_exit(77);
        const QString db = QDir(disk).filePath(u"ORVELA.mdb"_s);
        { AppData create(db, Regional::brazilian()); }
        fillMovements(db, 4000);
        // Leave the copy room for its folder and lock, not for itself.
        QFile filler(QDir(disk).filePath(u"filler"_s));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(64 * 1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        filler.resize(std::max<qint64>(0, filler.size() - 200 * 1024));
        const BackupResult r = runDailyBackup(db, QDate(2026, 12, 7));
        appendLine(log, QString::number(int(r.outcome)) + u' ' + r.error);
        appendLine(log, QDir(backupFolder(db)).entryList(QDir::Files).join(u','));
    });
    const int status = child.wait();
    if (status == 77)
        GTEST_SKIP() << "no mount namespace here for a small disk";
    ASSERT_EQ(status, 0);
    const QStringList lines = readLines(log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u"3 Disco cheio"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"Backup"_s)) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString()) << lines[1].toStdString();
}

TEST(BackupCopies, AnExportOnAFullDiskSaysTheDiskIsFull) {
    WorkDir dir;
    const QString disk = dir.filePath(u"disk"_s), log = dir.filePath(u"export.log"_s);
    ASSERT_TRUE(QDir().mkpath(disk));
    Child child([&] {
        if (!privateMounts() ||
            ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(77);
        try {
            saveLines(QStringList(40000, u"<tr><td>Produto de teste</td></tr>"_s),
                      QDir(disk).filePath(u"REL_HTML.HTML"_s));
        } catch (const Error& e) {
            appendLine(log, e.message());
        }
    });
    const int status = child.wait();
    if (status == 77)
        GTEST_SKIP() << "no mount namespace here for a small disk";
    const QString said = readLines(log).value(0);
    EXPECT_TRUE(said.startsWith(u"Cannot create file \""_s) && said.contains(u"Disco cheio"_s))
        << said.toStdString();
}

// One copy posts while the file is restored under it: the restore is refused
// while the copy holds the file; replaced anyway (moved aside with its
// journals, or written over) the copy stops at its next post, and every post
// it acknowledged is in the file it was writing.
TEST(BackupCopies, ACopyWritingBesideARestore) {
    const int rounds = std::max(qEnvironmentVariableIntValue("ORVELA_RESTORE_ROUNDS"), 2);
    int refused = 0, stopped = 0, lost = 0, acknowledged = 0;
    for (int round = 0; round < rounds; ++round) {
        WorkDir dir;
        const QString db = dir.filePath(u"ORVELA.mdb"_s), log = dir.filePath(u"acks.log"_s);
        {
            AppData data(db, Regional::brazilian());
            addProduct(data, u"P1"_s);
        }
        const QString copy = runDailyBackup(db, QDate(2026, 12, 6)).path;
        Child writer([&] {
            AppData data(db, Regional::brazilian());
            MovementPosting posting(data.db(), data.ADOTable_EST250);
            try {
                for (int i = 0; i < 4000; ++i)
                    appendLine(log, u"P1 "_s + postMovement(data, posting, u"P1"_s, u"Entrada"_s,
                                                            u"1"_s, u"2,5"_s)
                                                   .sequence);
            } catch (const Error& e) {
                appendLine(log, e.message());
            }
        });
        while (readLines(log).size() < 50)
            ::usleep(10000);
        try {
            restoreBackup(db, copy);
        } catch (const Error& e) {
            refused += e.message().contains(QString::number(writer.pid()));
        }
        const QString aside = dir.filePath(u"aside"_s);
        QDir().mkpath(aside);
        if (round % 2 == 0) {
            for (const char* tail : {"", "-wal", "-shm"})
                QFile::rename(db + QLatin1String(tail),
                              aside + u"/ORVELA.mdb"_s + QLatin1String(tail));
            QFile::copy(copy, db);
        } else {
            QFile over(db), from(copy);
            ASSERT_TRUE(over.open(QIODevice::ReadWrite) && from.open(QIODevice::ReadOnly));
            over.write(from.readAll());
        }
        ASSERT_EQ(writer.wait(), 0);
        QStringList acks = readLines(log);
        stopped += acks.takeLast().contains(u"movido ou trocado"_s);
        acknowledged += int(acks.size());
        if (round % 2 == 0)
            lost += int(lostPosts(inspect(aside + u"/ORVELA.mdb"_s), acks).size());
        { AppData reopened(db, Regional::brazilian()); } // sets the writer's -wal aside
        EXPECT_EQ(inspect(db).integrity, u"ok"_s);
    }
    std::printf("%d rounds: restore refused naming the writer in %d, writer stopped with the "
                "message in %d; %d posts acknowledged, %d lost from the moved file\n",
                rounds, refused, stopped, acknowledged, lost);
    EXPECT_EQ(refused, rounds);
    EXPECT_EQ(stopped, rounds);
    EXPECT_EQ(lost, 0);
}
