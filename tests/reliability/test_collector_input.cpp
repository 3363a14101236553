// Collector files no collector writes: empty, binary, only separators, one
// 10 MB line, 50 MB long. Each is imported or refused whole-heartedly: the
// pool holds exactly what the file's readable lines give, nothing cut.

#include "harness.h"

#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "inventory/core/collector_file.h"
#include "inventory/core/count_pool.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

class CollectorInputTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(u"ORVELA.mdb"_s);
    AppData data{path, Regional::brazilian()};

    QString write(const QByteArray& bytes) {
        const QString file = dir.filePath(u"coletor.txt"_s);
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        return file;
    }

    /// The pool as "code=quantity", in the order stored.
    QStringList pool() {
        Query q(data.db());
        q.setSql({u"select CODPRO, QTDCON from EST265"_s});
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(0).text() + u'=' + q.field(1).text();
        return out;
    }

    void clearPool() { runInTransaction(path, {{"DELETE FROM EST265", {}}}); }
};

} // namespace

TEST_F(CollectorInputTest, EmptyAndSeparatorOnlyFilesAddNothing) {
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\r\n\n\r"), QByteArray(";;;;\n;;\r\n;"),
          QByteArray(1 << 20, ';'), QByteArray("\0P;1\n", 5)}) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        const ImportResult r = importCollectorFile(data.db(), write(bytes));
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.added, 0);
        EXPECT_TRUE(pool().isEmpty()) << pool().join(u' ').toStdString();
    }
}

// Random bytes: each line either becomes a count with its quantity as a
// number, or stops the import with the conversion message; the lines before
// the stop stay, and nothing else is stored.
TEST_F(CollectorInputTest, BinaryFilesStoreOnlyWhatTheirLinesSay) {
    std::mt19937 gen(12);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        clearPool();
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(gen() % 255 + 1); // no NUL: the whole file is text
        // Some lines a collector could have written, among the noise.
        bytes.replace(1000, 8, "\nA1;2\r\n");
        QString error;
        try {
            importCollectorFile(data.db(), write(bytes));
        } catch (const Error& e) {
            error = e.message();
        }
        // What the pool must hold: the lines up to the first bad quantity.
        QStringList expected;
        QSet<QString> codes;
        for (const CollectorCount& c : parseCollectorFile(bytes)) {
            if (c.code.isEmpty() || codes.contains(c.code))
                continue;
            double value = 0;
            if (!tryParseNumber(c.quantity, Regional::brazilian(), &value)) {
                EXPECT_TRUE(error.contains(u"is not a valid floating point value"_s))
                    << error.toStdString();
                break;
            }
            codes.insert(c.code);
            expected << c.code + u'=' + formatNumber(value, Regional::brazilian());
        }
        EXPECT_EQ(pool(), expected);
        EXPECT_EQ(inspect(path).integrity.toStdString(), "ok");
    }
}

// A 10 MB line: its code is kept whole, never cut.
TEST_F(CollectorInputTest, TenMegabyteLineIsKeptWhole) {
    const QByteArray code(10 * 1024 * 1024, 'X');
    const ImportResult r = importCollectorFile(data.db(), write("P1;1\n" + code + ";7\nP2;2"));
    EXPECT_EQ(r.added, 3);
    const QStringList stored = pool();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[1].size(), code.size() + 2);
    EXPECT_TRUE(stored[1] == QString::fromLatin1(code) + u"=7"_s);
    EXPECT_EQ(stored[2].toStdString(), "P2=2");
}

// 50 MB of counts: read through, the first line of each code stored once.
TEST_F(CollectorInputTest, FiftyMegabyteFileIsImported) {
    // Lines of about 100 bytes, as a collector with long codes writes them.
    QByteArray bytes;
    bytes.reserve(50 * 1024 * 1024 + 64);
    const QByteArray padding(86, '-');
    for (int i = 0; bytes.size() < 50 * 1024 * 1024; ++i)
        bytes += "CODIGO" + padding + QByteArray::number(i % 1000) + ";" +
                 QByteArray::number(i % 7) + ",5\r\n";
    const ImportResult r = importCollectorFile(data.db(), write(bytes));
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.added, 1000);
    const QStringList stored = pool();
    ASSERT_EQ(stored.size(), 1000);
    const QString code = u"CODIGO"_s + QString::fromLatin1(padding);
    EXPECT_TRUE(stored.first() == code + u"0=0,5"_s);
    EXPECT_TRUE(stored.last() == code + u"999=5,5"_s);
}
