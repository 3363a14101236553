#include "inventory/core/collector_file.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "inventory/core/count_pool.h"
#include "test_store.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

std::pair<std::string, std::string> split(const char* line) {
    const CollectorCount c = splitCollectorLine(QString::fromUtf8(line));
    return {c.code.toStdString(), c.quantity.toStdString()};
}

TEST(CollectorFile, SplitsAtTheFirstSemicolonAfterTheCode) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(split("123456;100"), P("123456", "100"));
    EXPECT_EQ(split("produto1;200"), P("produto1", "200"));
    EXPECT_EQ(split("a;b;c"), P("a", "bc"));
    EXPECT_EQ(split(";100;5"), P("100", "5"));
    EXPECT_EQ(split("sem separador"), P("", "sem separador"));
    EXPECT_EQ(split(";100"), P("", "100"));
    EXPECT_EQ(split(""), P("", ""));
    EXPECT_EQ(split(" 12 ; 3 "), P(" 12 ", " 3 ")); // nothing is trimmed
    EXPECT_EQ(split("12;"), P("12", ""));
}

/// The lines of `bytes` as the reader gives them, read in chunks of `chunk`
/// bytes, so that line ends and characters fall across chunk boundaries.
QStringList lines(const QByteArray& bytes, qsizetype chunk = 1024 * 1024) {
    QByteArray copy(bytes);
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    CollectorReader reader(device, chunk);
    QStringList out;
    QString line;
    while (reader.next(&line)) {
        out << line;
        EXPECT_EQ(reader.lineNumber(), out.size());
    }
    EXPECT_EQ(reader.position(), reader.size());
    return out;
}

TEST(CollectorFile, LinesEndAtCrLfOrCrLfWhereverChunksEnd) {
    for (const qsizetype chunk : {1, 2, 3, 5, 1 << 20}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(lines("a;1\r\nb;2\rc;3\nd;4", chunk),
                  QStringList({u"a;1"_s, u"b;2"_s, u"c;3"_s, u"d;4"_s}));
        // A final line end adds no line; an empty line in between stays.
        EXPECT_EQ(lines("a;1\n\nb;2\r\n", chunk), QStringList({u"a;1"_s, u""_s, u"b;2"_s}));
        // CR CR LF is an empty line between the two ends.
        EXPECT_EQ(lines("a;1\r\r\nb;2", chunk), QStringList({u"a;1"_s, u""_s, u"b;2"_s}));
        EXPECT_EQ(lines("\r\r\r", chunk), QStringList({u""_s, u""_s, u""_s}));
        EXPECT_TRUE(lines("", chunk).isEmpty());
        // Accented text split across chunks, in either encoding.
        EXPECT_EQ(lines("a\xC3\xA7\xC3\xA3o;1\r\n\xC3\xA7;2", chunk),
                  QStringList({u"ação;1"_s, u"ç;2"_s}));
        EXPECT_EQ(lines("a\xE7\xE3o;1\r\n\xE7;2", chunk), QStringList({u"ação;1"_s, u"ç;2"_s}));
    }
}

TEST(CollectorFile, NulEndsTheText) {
    const QByteArray bytes("a;1\nb;2\0c;3\n", 12);
    const QList<CollectorCount> counts = parseCollectorFile(bytes);
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[1], (CollectorCount{u"b"_s, u"2"_s}));
    // A byte that is no UTF-8 after the NUL does not make the text 1252.
    EXPECT_EQ(lines(QByteArray("\xC3\xA7;1\0\xE7", 6), 2), QStringList({u"ç;1"_s}));
}

TEST(CollectorFile, DecodesUtf8OrElseWindows1252) {
    // "ação;1" from a collector that writes UTF-8, with and without a BOM.
    EXPECT_EQ(lines("a\xC3\xA7\xC3\xA3o;1"), QStringList({u"ação;1"_s}));
    EXPECT_EQ(lines("\xEF\xBB\xBF"
                    "a\xC3\xA7\xC3\xA3o;1"),
              QStringList({u"ação;1"_s}));
    // A mark is no character wherever it stands: at a later line's start (two
    // files joined), inside a line, or alone on one.
    for (int chunk : {1, 2, 1 << 20})
        EXPECT_EQ(lines("\xEF\xBB\xBF"
                        "A;1\n\xEF\xBB\xBF"
                        "B;2\nC\xEF\xBB\xBF;3\n\xEF\xBB\xBF\n",
                        chunk),
                  QStringList({u"A;1"_s, u"B;2"_s, u"C;3"_s, u""_s}));
    // The same from one that writes Windows-1252, with its own 0x80..0x9F.
    EXPECT_EQ(lines("\x80\x93x\x94\x81;2"), QStringList({u"€“x”\u0081;2"_s}));
    // A file mostly valid UTF-8 with one stray Latin byte is read as 1252
    // whole, also when that byte comes chunks after the first line.
    EXPECT_EQ(lines("\xC3\xA7;1\n\xE7;2", 2), QStringList({u"Ã§;1"_s, u"ç;2"_s}));
    // Overlong forms, surrogates and a cut sequence are no UTF-8.
    EXPECT_EQ(lines("\xC0\xAF;1"), QStringList({u"À¯;1"_s}));
    EXPECT_EQ(lines("\xED\xA0\x80;1"), QStringList({u"í\u00A0€;1"_s}));
    EXPECT_EQ(lines("x;1\xC3"), QStringList({u"x;1Ã"_s}));
}

TEST(CollectorFile, RewindGivesTheSameLinesAgain) {
    QByteArray bytes("\xEF\xBB\xBF"
                     "a;1\r\nb;2\r");
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    CollectorReader reader(device, 3);
    QString line;
    ASSERT_TRUE(reader.next(&line));
    ASSERT_TRUE(reader.next(&line));
    reader.rewind();
    ASSERT_TRUE(reader.next(&line));
    EXPECT_EQ(line, u"a;1"_s);
    EXPECT_EQ(reader.lineNumber(), 1);
    EXPECT_EQ(reader.position(), 8); // the BOM, the line and its CR LF
}

TEST(CollectorFile, LineLongerThanAnyCollectorWritesIsRefused) {
    QByteArray bytes = "a;1\n" + QByteArray(CollectorReader::kMaxLineBytes + 10, 'x');
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    CollectorReader reader(device);
    QString line;
    ASSERT_TRUE(reader.next(&line));
    try {
        reader.next(&line);
        FAIL() << "a line of more than 16 MB must be refused";
    } catch (const Error& e) {
        EXPECT_EQ(
            e.message().toStdString(),
            "A linha 2 do arquivo do coletor tem mais de 16 MB: não é um arquivo de coletor.");
    }
}

std::string rows(Database& db, const QString& sql) {
    Query q(db);
    q.setSql({sql});
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        for (int c = 0; c < q.fieldCount(); ++c)
            cells << q.field(c).text();
        out << cells.join(u'|');
    }
    return out.join(u" / "_s).toStdString();
}

// The import's summary, and counts stored exactly as a typed count is.
TEST(CollectorImport, SumsUpTheFileAndStoresAsTyping) {
    QTemporaryDir dir;
    const auto store = teststore::openStore(dir.path());
    Database& db = *store;
    Query products(db);
    products.setSql({u"select * from PRO075"_s});
    products.open();
    for (const QString& code : {u"A"_s, u"B"_s}) {
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.post();
    }
    addCount(db, u"X"_s, u"3"_s);
    addCount(db, u"typed"_s, u"1,5"_s);
    const QString path = dir.filePath(u"COLETA02.TXT"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A;1\r\nA;2\r\nX;3\r\n\r\nZZ;4\r\nB;1,5\r\n;7\r\nQQ;\r\n");
    file.close();
    const ImportResult r = importCollectorFile(db, path);
    EXPECT_EQ(r.lines, 8);
    EXPECT_EQ(r.added, 4);
    EXPECT_EQ(r.alreadyCounted, 2);
    EXPECT_EQ(r.emptyCode, 2);
    EXPECT_EQ(r.unregistered, 2);
    EXPECT_EQ(r.unregisteredCodes, QStringList({u"ZZ"_s, u"QQ"_s}));
    // Same types and values as the typed counts: a number, or nothing.
    EXPECT_EQ(rows(db, u"select CODPRO, typeof(QTDCON), quote(QTDCON), typeof(CODINV) from EST265 "
                       "order by NUMREG"_s),
              "X|real|3.0|null / typed|real|1.5|null / A|real|1.0|null / ZZ|real|4.0|null / "
              "B|real|1.5|null / QQ|null|NULL|null");
}

// A quantity that is no number stops the import with the conversion message,
// its line and its file; the user's text is quoted as typed, never read as a
// place of the message to fill.
TEST(CollectorImport, ABadQuantityIsQuotedAsTypedWithItsLineAndFile) {
    QTemporaryDir dir;
    const auto store = teststore::openStore(dir.path());
    Database& db = *store;
    const std::pair<const char*, const char*> cases[] = {
        {"7%1x", "coletor_pct.txt"}, {"%2%3", "coletor.txt"}, {"5x", "coletor_%1%2.txt"}};
    for (const auto& [quantity, name] : cases) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("P00011;1\nP00012;" + QByteArray(quantity) + "\nP00013;3\n");
        file.close();
        try {
            importCollectorFile(db, path);
            ADD_FAILURE() << "accepted " << quantity;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message().toStdString(), "'" + std::string(quantity) +
                                                     "' is not a valid floating point value\n"
                                                     "linha 2 de " +
                                                     name);
        }
    }
}

// Summing repeated codes is a choice of the import: the first count wins
// otherwise. Summed, a repeat adds to the first count no inventory claimed,
// in the file and in the pool alike; a code seen for the first time is a new
// count either way.
TEST(CollectorImport, RepeatedCodesAreSummedOnlyWhenAsked) {
    QTemporaryDir dir;
    const auto store = teststore::openStore(dir.path());
    Database& db = *store;
    const QString path = dir.filePath(u"PRATELEIRAS.TXT"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A;2\r\nB;0,1\r\nA;3\r\nB;0,2\r\nP;;\r\nP;1\r\n");
    file.close();
    const struct {
        RepeatedCounts rule;
        qsizetype added, repeated;
        const char* pool;
    } cases[] = {
        {RepeatedCounts::KeepFirst, 3, 3, "X|1 / A|2 / B|0,1 / P|"},
        {RepeatedCounts::Sum, 3, 3, "X|1 / A|5 / B|0,3 / P|1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.rule));
        Command(db, u"delete from EST265"_s).run();
        addCount(db, u"X"_s, u"1"_s);
        const ImportResult r = importCollectorFile(db, path, {}, c.rule);
        EXPECT_EQ(r.rule, c.rule);
        EXPECT_EQ(r.added, c.added);
        EXPECT_EQ(c.rule == RepeatedCounts::Sum ? r.summed : r.alreadyCounted, c.repeated);
        EXPECT_EQ(c.rule == RepeatedCounts::Sum ? r.alreadyCounted : r.summed, 0);
        EXPECT_EQ(rows(db, u"select CODPRO, QTDCON from EST265 order by NUMREG"_s), c.pool);
    }
    // Summed onto the pool as well: the same file again doubles each count.
    const ImportResult again = importCollectorFile(db, path, {}, RepeatedCounts::Sum);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.summed, 6);
    EXPECT_EQ(rows(db, u"select CODPRO, QTDCON from EST265 order by NUMREG"_s),
              "X|1 / A|10 / B|0,6 / P|2");
}

} // namespace
