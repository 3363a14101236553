#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "data/sqlite/sqlite_engine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orvela;

namespace {

// More rows than one chunk of keys, so that reading goes on after opening.
constexpr int kProducts = 40;
constexpr int kPerProduct = 60;

class QueryReading : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("ORVELA.mdb")); }
    Database db{file(), Regional::brazilian()};

    static QString code(int p) { return QStringLiteral("P%1").arg(p, 3, 10, QChar(u'0')); }

    void SetUp() override {
        Table pro(db, "PRO075");
        Table mov(db, "EST250");
        pro.open();
        mov.open();
        Database::Transaction tx(db);
        // Products inserted in reverse so that file order differs from code order.
        for (int p = kProducts; p >= 1; --p) {
            pro.insert();
            pro.fieldByName("CODPRO").setText(code(p));
            pro.fieldByName("DESPRO").setText(QStringLiteral("Produto %1").arg(kProducts - p));
            pro.fieldByName("GRUEST").setText(p % 2 ? "PAR" : "IMPAR");
            pro.post();
        }
        for (int s = 1; s <= kPerProduct; ++s) {
            for (int p = 1; p <= kProducts; ++p) {
                mov.insert();
                mov.fieldByName("CODPRO").setText(code(p));
                mov.fieldByName("SEQMOV").setText(QString::number(s));
                mov.fieldByName("DATMOV").setText(
                    QDate(2020, 1, 1).addDays(s + p).toString("dd/MM/yyyy"));
                mov.fieldByName("TIPMOV").setText(s % 7 ? "Movimento" : "Acerto");
                mov.fieldByName("QTDMOV").setText(QString::number(s));
                mov.post();
            }
        }
        tx.commit();
    }

    static QStringList rows(Query& q) {
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList values;
            for (int f = 0; f < q.fieldCount(); ++f)
                values << q.field(f).text();
            out << values.join(u'|');
        }
        return out;
    }

    /// The same statement run whole by SQLite itself, values as text.
    QStringList direct(const QString& statement) {
        auto& engine = static_cast<detail::SqliteEngine&>(db.engine());
        sqlite3_stmt* st = nullptr;
        const QByteArray text = statement.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(engine.db(), text.constData(), -1, &st, nullptr), SQLITE_OK);
        QStringList out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            out << values.join(u'|');
        }
        sqlite3_finalize(st);
        return out;
    }

    const QString movementQuery =
        "select EST250.CODPRO, PRO075.DESPRO, SEQMOV, TIPMOV, GRUEST from EST250, PRO075 "
        "where PRO075.CODPRO = EST250.CODPRO";
};

} // namespace

TEST_F(QueryReading, RowsComeInTheOrderTheStatementGives) {
    for (const char* order : {" order by 1, 3", " order by 4,2,3", " order by 5,2,3",
                              " order by 2 desc, 3", " order by 1"}) {
        Query q(db);
        q.setSql({movementQuery, QString::fromLatin1(order)});
        q.open();
        // Numbers and dates come back in the program's own form; compare the
        // text columns and the sequence as SQLite orders them.
        QStringList got;
        for (q.first(); !q.eof(); q.next())
            got << q.field(0).text() + u'|' + q.field(1).text() + u'|' + q.field(2).text() + u'|' +
                       q.field(3).text() + u'|' + q.field(4).text();
        const QStringList expected = direct(movementQuery + QString::fromLatin1(order));
        ASSERT_EQ(got.size(), kProducts * kPerProduct) << order;
        // Ties within one code may come in any order under " order by 1".
        if (QString::fromLatin1(order) != " order by 1") {
            EXPECT_EQ(got, expected) << order;
        }
    }
    // "Acerto" before every "Movimento" when ordered by the movement type.
    Query q(db);
    q.setSql({movementQuery, " order by 4,2,3"});
    q.open();
    bool seenMovimento = false;
    for (q.first(); !q.eof(); q.next()) {
        if (q.field(3).text() == "Movimento")
            seenMovimento = true;
        else
            ASSERT_FALSE(seenMovimento);
    }
}

TEST_F(QueryReading, SnapshotOfTheOpeningUntilOpenedAgain) {
    Query q(db);
    q.setSql({movementQuery, " order by 1, 3"});
    q.open();
    const qsizetype before = kProducts * kPerProduct;
    // Written through another object of this connection, and by another program.
    Table mov(db, "EST250");
    mov.open();
    mov.insert();
    mov.fieldByName("CODPRO").setText(code(1));
    mov.fieldByName("SEQMOV").setText("999");
    mov.post();
    {
        Database other(file(), Regional::brazilian());
        Table theirs(other, "EST250");
        theirs.open();
        theirs.insert();
        theirs.fieldByName("CODPRO").setText(code(2));
        theirs.fieldByName("SEQMOV").setText("999");
        theirs.post(); // an open page makes no writer wait or fail
    }
    EXPECT_EQ(q.recordCount(), before);
    q.last();
    EXPECT_EQ(q.field(0).text(), code(kProducts));
    q.close();
    q.open();
    EXPECT_EQ(q.recordCount(), before + 2);
}

TEST_F(QueryReading, LocateAndMovesReachRowsPastTheFirstChunk) {
    Query q(db);
    q.setSql({movementQuery, " order by 1, 3"});
    q.open();
    EXPECT_TRUE(q.locate("CODPRO", code(33).toLower()));
    EXPECT_EQ(q.recNo(), 32 * kPerProduct);
    EXPECT_EQ(q.field(2).text(), "1");
    EXPECT_FALSE(q.locate("CODPRO", "X"));
    EXPECT_EQ(q.recNo(), 32 * kPerProduct);
    EXPECT_TRUE(q.moveTo(2000));
    EXPECT_EQ(q.field(0).text(), code(2000 / kPerProduct + 1));
    q.last();
    EXPECT_EQ(q.recNo(), kProducts * kPerProduct - 1);
    EXPECT_EQ(q.field(2).text(), QString::number(kPerProduct));

    Query dates(db);
    dates.setSql({"select CODPRO, SEQMOV, DATMOV from EST250 order by 3, 1"});
    dates.open();
    EXPECT_TRUE(dates.locate("DATMOV", "05/01/2020"));
    EXPECT_EQ(dates.field(0).text(), code(1));
    EXPECT_EQ(dates.field(1).text(), "3");
}

TEST_F(QueryReading, QueryOpenedInsideATransactionSeesItsWrites) {
    Table mov(db, "EST250");
    mov.open();
    Database::Transaction tx(db);
    mov.insert();
    mov.fieldByName("CODPRO").setText(code(5));
    mov.fieldByName("SEQMOV").setText("500");
    mov.post();
    Query q(db);
    q.setSql({"Select CODPRO,SEQMOV,ESTATU, PREMED from EST250",
              " where CODPRO = :vCODPRO ORDER BY 1,2 DESC"});
    q.setParam(0, "vCODPRO", code(5));
    q.setMaxRecords(1);
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(1).text(), "500");
}

TEST_F(QueryReading, SelectStarHidesTheHiddenKeyAndKeepsPositions) {
    Table counts(db, "EST265");
    counts.open();
    for (const char* c : {"B", "A"}) {
        counts.insert();
        counts.field(0).setText(c);
        counts.field(1).setText("2");
        counts.field(2).setText("INV1");
        counts.post();
    }
    Query q(db);
    q.setSql({"select * from EST265", " where CODINV = :vPARAM order by 1,2"});
    q.setParam(0, "vPARAM", "INV1");
    q.open();
    EXPECT_EQ(rows(q), QStringList({"A|2|INV1", "B|2|INV1"}));
    q.first();
    q.edit();
    q.field(1).setText("3");
    q.post();
    q.close();
    q.open();
    EXPECT_EQ(rows(q), QStringList({"A|3|INV1", "B|2|INV1"}));
}

TEST_F(QueryReading, LargeResultsAreKnownAsTheyAreRead) {
    Query q(db);
    q.setSql({movementQuery, " order by 1, 3"});
    q.open();
    const qsizetype total = kProducts * kPerProduct;
    EXPECT_LT(q.fetchedCount(), total);
    EXPECT_TRUE(q.canFetchMore());
    const qsizetype first = q.fetchedCount();
    q.fetchMore(10);
    EXPECT_GE(q.fetchedCount(), first + 10);
    q.fetchMore(total);
    EXPECT_EQ(q.fetchedCount(), total);
    EXPECT_FALSE(q.canFetchMore());

    Table mov(db, "EST250");
    mov.open();
    EXPECT_LT(mov.fetchedCount(), total);
    mov.fetchMore(total);
    EXPECT_EQ(mov.fetchedCount(), total);
    EXPECT_EQ(mov.recordCount(), total);
}

TEST(QueryReadingJournal, WithARollbackJournalAnOpenQueryHoldsNoLock) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ORVELA.mdb");
    const Regional br = Regional::brazilian();
    Database db(std::make_unique<detail::SqliteEngine>(path, br, true), path, br);
    {
        Table groups(db, "GRU075");
        groups.open();
        Database::Transaction tx(db);
        for (int i = 0; i < 3000; ++i) {
            groups.insert();
            groups.field(0).setText(QStringLiteral("G%1").arg(i, 5, 10, QChar(u'0')));
            groups.post();
        }
        tx.commit();
    }
    Query q(db);
    q.setSql({"select * from GRU075 order by 1 desc"});
    q.open();
    EXPECT_EQ(q.field(0).text(), "G02999");

    // Another program writes at once: no read of ours is left open.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO GRU075 (GRUEST) VALUES ('NOVO')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    EXPECT_EQ(q.recordCount(), 3000);
    q.last();
    EXPECT_EQ(q.field(0).text(), "G00000");
}

TEST_F(QueryReading, OnePassReaderGivesTheRowsAndTextsOfTheDataSet) {
    Table counts(db, "EST265");
    counts.open();
    counts.insert();
    counts.field(0).setText("A");
    counts.field(1).setText("2");
    counts.field(2).setText("INV1");
    counts.post();

    auto readAll = [](RowReader reader) {
        QStringList out;
        while (reader.next()) {
            QStringList values;
            for (int f = 0; f < reader.fieldCount(); ++f)
                values << reader.text(f);
            out << values.join(u'|');
        }
        return out;
    };
    struct Case {
        QStringList sql;
        QList<QVariant> params;
    };
    // Dates typed as text and bound as dates, numbers, a null column, the
    // hidden key of "select *", an empty result.
    const QList<Case> cases = {
        {{"select EST250.CODPRO, DESPRO, SEQMOV, DATMOV, QTDMOV, VLRMOV from EST250, PRO075",
          " where PRO075.CODPRO = EST250.CODPRO and EST250.CODPRO = :Vcodpro",
          " and DATMOV >= :Vdatini and DATMOV <= :Vdatfin order by 1,3,4"},
         {code(7), QStringLiteral("10/01/2020"), QDate(2020, 2, 1)}},
        {{"select * from EST265 where CODINV = :vPARAM order by 1,2"}, {QStringLiteral("INV1")}},
        {{"select CODPRO from PRO075 where CODPRO = :v"}, {QStringLiteral("none")}},
    };
    for (const Case& c : cases) {
        Query q(db);
        q.setReadOnly(true);
        q.setSql(c.sql);
        for (int i = 0; i < c.params.size(); ++i)
            q.setParamValue(i, q.param(i).name, c.params[i]);
        q.open();
        const QStringList expected = rows(q);
        EXPECT_EQ(readAll(q.readRows()), expected) << c.sql.join(' ').toStdString();
    }
    // The dated case really narrows: some rows in, some out.
    Query q(db);
    q.setSql(cases[0].sql);
    for (int i = 0; i < 3; ++i)
        q.setParamValue(i, q.param(i).name, cases[0].params[i]);
    const qsizetype n = readAll(q.readRows()).size();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, kPerProduct);
}
