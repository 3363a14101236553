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

// An empty file imports nothing; a file with lines none of which gives a
// count (separators, blank lines, 30 MB of CR, binary noise) is refused
// whole with a message in Portuguese, after its first megabyte.
TEST_F(CollectorInputTest, FilesWithNoCountAreRefusedWhole) {
    // A NUL ends the text: nothing after it is read.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\0P;1\n", 5)}) {
        const ImportResult empty = importCollectorFile(data.db(), write(bytes));
        EXPECT_TRUE(empty.ran);
        EXPECT_EQ(empty.lines, 0);
    }
    QByteArray noise(2 << 20, Qt::Uninitialized);
    std::mt19937 gen(7);
    for (char& c : noise) {
        c = char(gen() % 255 + 1);
        if (c == ';') // with no separator no line can give a code
            c = ',';
    }
    for (const QByteArray& bytes :
         {QByteArray("\r\n\n\r"), QByteArray(";;;;\n;;\r\n;"), QByteArray(1 << 20, ';'),
          QByteArray(30 << 20, '\r'), noise,
          // A count past the first megabyte does not make the file a collector's.
          QByteArray(1 << 20, '\n') + "P;1\n"}) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        try {
            importCollectorFile(data.db(), write(bytes));
            ADD_FAILURE() << "a file with no count must be refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(),
                      "O arquivo coletor.txt não é um arquivo de coletor: nenhuma linha do seu "
                      "primeiro 1 MB traz um código e uma quantidade, como \"123456;100\".\n"
                      "Nada foi importado.");
        }
        EXPECT_TRUE(pool().isEmpty()) << pool().join(u' ').toStdString();
    }
}

// A bad quantity stops the import at its line, which the message names.
TEST_F(CollectorInputTest, BadQuantityNamesItsLine) {
    QByteArray bytes;
    for (int i = 1; i < 57; ++i)
        bytes += "P" + QByteArray::number(i) + ";" + QByteArray::number(i) + "\r\n";
    bytes += "P57;5x\r\nP58;1\r\n";
    try {
        importCollectorFile(data.db(), write(bytes));
        FAIL() << "the bad quantity must stop the import";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message().toStdString(),
                  "'5x' is not a valid floating point value\nlinha 57 de coletor.txt");
    }
    EXPECT_EQ(pool().size(), 56);
    EXPECT_EQ(pool().last().toStdString(), "P56=56");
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

// A 10 MB line: its code is never cut to fit; the import stops at it,
// naming the line, and keeps the lines before it.
TEST_F(CollectorInputTest, TenMegabyteLineIsNeverCut) {
    const QByteArray code(10 * 1024 * 1024, 'X');
    try {
        importCollectorFile(data.db(), write("P1;1\n" + code + ";7\nP2;2"));
        ADD_FAILURE() << "a 10 MB code was taken";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(u"Código de produto com 10485760 caracteres"_s));
        EXPECT_TRUE(e.message().endsWith(u"linha 2 de coletor.txt"_s));
    }
    EXPECT_EQ(pool(), QStringList{u"P1=1"_s});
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
