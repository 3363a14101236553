#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/sql_adapt.h"
#include "data/core/table.h"
#include "data/core/value_match.h"
#include "data/sqlite/sqlite_engine.h"
#include "data/sqlite/sqlite_factory.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orvela;

namespace {

class DataEngine : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("ORVELA.mdb")); }
    Database db{file(), Regional::brazilian()};

    void addMovement(Table& t, const QString& code, int seq, const QString& date,
                     const QString& quantity) {
        t.insert();
        t.fieldByName("CODPRO").setText(code);
        t.fieldByName("SEQMOV").setText(QString::number(seq));
        t.fieldByName("DATMOV").setText(date);
        t.fieldByName("QTDMOV").setText(quantity);
        t.post();
    }
    static QStringList column(Query& q, int field) {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(field).text();
        return out;
    }
};

/// Writes everything so that a test can read what the engine is asked.
class MarkedDialect : public detail::Dialect {
public:
    QString parameter(int index) const override { return QStringLiteral("$%1").arg(index + 1); }
    QString dateAsText(const QString& column) const override {
        return QStringLiteral("DATETEXT(%1)").arg(column);
    }
    QString like(const QString& value, const QString& pattern, bool negated) const override {
        return QStringLiteral("%1LIKE(%2, %3)").arg(negated ? "NOT" : "", value, pattern);
    }
    QString rowKey(const QString& ref) const override { return ref + QStringLiteral(".KEY"); }
    QString startsWith(const QString& value, const QString& parameter) const override {
        return QStringLiteral("STARTS(%1, %2)").arg(value, parameter);
    }
};

} // namespace

TEST_F(DataEngine, TypedParametersBindAsTheyAreAndTextOnesStillConvert) {
    Table mov(db, "EST250");
    mov.open();
    addMovement(mov, "A", 1, "28/02/2016", "12,5");
    addMovement(mov, "A", 2, "01/03/2016", "3");
    addMovement(mov, "A", 10, "31/03/2016", "12,5");

    Query q(db);
    q.setSql({"select * from EST250 where SEQMOV >= :n and DATMOV <= :d and QTDMOV = :q",
              " order by 2"});
    q.setParam(0, "n", 2);
    q.setParam(1, "d", QDate(2016, 3, 31));
    q.setParam(2, "q", 12.5);
    q.open();
    EXPECT_EQ(column(q, 1), QStringList({"10"}));
    q.close();
    q.setParam(1, "d", "30/03/2016"); // typed by the user, in the regional form
    q.setParam(2, "q", qlonglong(3));
    q.open();
    EXPECT_EQ(column(q, 1), QStringList({"2"}));
    EXPECT_EQ(q.param(1).value, "30/03/2016");
    EXPECT_FALSE(q.param(1).typed.isValid());
}

TEST_F(DataEngine, DatabaseWorksThroughTheEngineItIsGiven) {
    const QString path = dir.filePath("other.mdb");
    Database given(detail::createSqliteEngine(path, Regional::brazilian()), path,
                   Regional::brazilian());
    Table groups(given, "GRU075");
    groups.open();
    groups.insert();
    groups.field(0).setText("BEBIDAS");
    groups.post();
    EXPECT_EQ(given.path(), path);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(DataEngine, ErrorsCarryTheirKind) {
    Table groups(db, "GRU075");
    groups.open();
    groups.insert();
    groups.field(0).setText("A");
    groups.post();
    groups.insert();
    groups.field(0).setText("A");
    try {
        groups.post();
        FAIL() << "a key used twice must be refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Constraint);
        EXPECT_TRUE(
            e.message().startsWith(QString::fromUtf8("Já existe um registro com esta chave")))
            << e.message().toStdString();
    }
    groups.cancel();
    EXPECT_EQ(RecordChangedError().kind(), ErrorKind::Changed);
    EXPECT_EQ(ConvertError::notANumber("x").kind(), ErrorKind::Conversion);

    using E = detail::SqliteEngine;
    EXPECT_EQ(E::kindOf(SQLITE_BUSY), ErrorKind::Busy);
    EXPECT_EQ(E::kindOf(SQLITE_BUSY_SNAPSHOT), ErrorKind::Conflict); // run again, it succeeds
    EXPECT_EQ(E::kindOf(SQLITE_CORRUPT), ErrorKind::Damaged);
    EXPECT_EQ(E::kindOf(SQLITE_NOTADB), ErrorKind::Damaged);
    EXPECT_EQ(E::kindOf(SQLITE_IOERR_FSYNC), ErrorKind::Io);
    EXPECT_EQ(E::kindOf(SQLITE_CONSTRAINT_NOTNULL), ErrorKind::Constraint);
    EXPECT_EQ(E::kindOf(SQLITE_FULL), ErrorKind::Full);
    for (ErrorKind kind : {ErrorKind::Busy, ErrorKind::Damaged, ErrorKind::Io, ErrorKind::Full}) {
        const Error e = Error::fromEngine(kind, file(), "detalhe");
        EXPECT_EQ(e.kind(), kind);
        EXPECT_TRUE(e.message().contains("ORVELA.mdb")) << e.message().toStdString();
    }
}

TEST(DataFileDamage, DamageFoundWhileReadingIsReportedAsSuch) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ORVELA.mdb");
    {
        Database db(path, Regional::brazilian());
        Table pro(db, "PRO075");
        pro.open();
        Database::Transaction tx(db);
        for (int i = 0; i < 2000; ++i) {
            pro.insert();
            pro.field(0).setText(QStringLiteral("P%1").arg(i, 5, 10, QChar(u'0')));
            pro.field(1).setText(QString(40, u'x'));
            pro.post();
        }
        tx.commit();
    }
    {
        // Leave the schema's page alone; spoil the pages of the products.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        for (qint64 at = 2 * 4096; at < size; at += 4096) {
            f.seek(at);
            f.write(QByteArray(4096, '\xA5'));
        }
    }
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    Database db(path, Regional::brazilian());
    Table pro(db, "PRO075");
    try {
        pro.open();
        for (pro.first(); !pro.eof(); pro.next())
            pro.field(1).text();
        pro.last();
        FAIL() << "damage went unnoticed";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Damaged) << e.message().toStdString();
    }
}

TEST_F(DataEngine, TablesWithoutKeyHaveAHiddenOneTheyAreWrittenBy) {
    Table counts(db, "EST265");
    counts.open();
    for (const char* code : {"A", "A", "B"}) {
        counts.insert();
        counts.field(0).setText(code);
        counts.field(1).setText("1");
        counts.post();
    }
    EXPECT_EQ(counts.fieldCount(), 3);
    Query all(db);
    all.setSql({"select * from EST265"});
    all.open();
    EXPECT_EQ(all.fieldCount(), 3);
    EXPECT_EQ(all.fieldIndex("NUMREG"), -1);
    // Two equal rows: deleting the second leaves the first.
    all.moveTo(1);
    all.remove();
    all.close();
    all.open();
    EXPECT_EQ(column(all, 0), QStringList({"A", "B"}));

    auto& engine = static_cast<detail::SqliteEngine&>(db.engine());
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(engine.db(), "SELECT NUMREG FROM EST265 ORDER BY 1", -1, &st, nullptr),
        SQLITE_OK);
    QList<qint64> keys;
    while (sqlite3_step(st) == SQLITE_ROW)
        keys << sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    EXPECT_EQ(keys, QList<qint64>({1, 3}));
}

// The byte-wise LIKE must answer exactly as the folding one on ASCII input:
// wildcards with backtracking, case, escapes (also of wildcards and letters).
TEST(DataStatements, AsciiLikeAgreesWithTheFoldingOne) {
    const char* patterns[] = {"%123%", "PRODUTO%", "%o_0%1", "a%b%c", "%%", "_",   "",
                              "%",     "a!%b",     "a!_%",   "A!B",   "x!", "!!%", "%A%a%A"};
    const char* texts[] = {"PRODUTO 000123",
                           "produto 1",
                           "aXbYc",
                           "ab",
                           "a%b",
                           "a_z",
                           "ab",
                           "x!",
                           "!%",
                           "",
                           "AAA",
                           "aBc",
                           "o 0 1"};
    for (const char escape : {'\0', '!', 'a'})
        for (const char* p : patterns)
            for (const char* t : texts)
                EXPECT_EQ(detail::likeMatchAscii(p, t, escape),
                          detail::likeMatch(QString::fromLatin1(p), QString::fromLatin1(t),
                                            escape ? QChar(QLatin1Char(escape)) : QChar()))
                    << p << " / " << t << " / " << escape;
    // And on many short random ones, where backtracking after % goes wrong first.
    const char alphabet[] = "aAb%_!";
    unsigned seed = 12345;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    const auto word = [&] {
        std::string w(size_t(next(7)), 'a');
        for (char& c : w)
            c = alphabet[next(6)];
        return w;
    };
    for (int i = 0; i < 5000; ++i) {
        const std::string p = word(), t = word();
        ASSERT_EQ(detail::likeMatchAscii(p, t, '!'),
                  detail::likeMatch(QString::fromStdString(p), QString::fromStdString(t), u'!'))
            << p << " / " << t;
    }
}

TEST(DataStatements, EachEngineRendersDatesLikeAndParameters) {
    const MarkedDialect dialect;
    const Regional regional = Regional::brazilian();
    auto a = detail::adaptStatement(
        "select * from EST250 where DATMOV Like :p and EST250.DATMOV >= :d and CODPRO NOT LIKE "
        ":c order by 1,2 DESC",
        {QString("%03/2016%"), QString("01/03/2016"), QString("A%")}, regional, dialect);
    EXPECT_EQ(a.sql.toStdString(),
              "select * from EST250 where LIKE(DATETEXT(DATMOV), $1) and EST250.DATMOV >= $2 and "
              "NOTLIKE(CODPRO, $3) order by 1,2 DESC");
    EXPECT_EQ(a.params.value(1), QVariant(QDate(2016, 3, 1)));
    EXPECT_EQ(a.params.value(0), QVariant(QString("%03/2016%")));
    EXPECT_EQ(a.singleTable, "EST250");
    EXPECT_TRUE(a.sqlWithKey.contains("EST250.KEY AS"));
    EXPECT_TRUE(a.keyable);
    EXPECT_TRUE(a.orderResolved);
    EXPECT_EQ(a.order, QStringList({"(EST250.CODPRO)", "(EST250.SEQMOV) DESC"}));
    EXPECT_EQ(a.columns.size(), 11);

    auto escaped =
        detail::adaptStatement("select * from EST250 where EST250.DATMOV LIKE :p ESCAPE '!'",
                               {QString("%03!_%")}, regional, dialect);
    EXPECT_EQ(escaped.sql.toStdString(),
              "select * from EST250 where DATETEXT(EST250.DATMOV) LIKE $1 ESCAPE '!'");

    EXPECT_THROW(detail::adaptStatement("select * from EST250 where DATMOV >= :d",
                                        {QString("31/02/2024")}, regional, dialect),
                 ConvertError);
}

TEST(DataStatements, OrderPositionsBecomeExpressionsAndTiesOnOneRowAreDropped) {
    const MarkedDialect dialect;
    const QString head = "select EST250.Codpro, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, QTDMOV, "
                         "EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST \n from EST250, "
                         "PRO075 where PRO075.CODPRO = EST250.CODPRO";
    auto all =
        detail::adaptStatement(head + " order by 1, 3,4", {}, Regional::brazilian(), dialect);
    ASSERT_TRUE(all.keyable);
    EXPECT_EQ(all.tableRefs, QStringList({"EST250", "PRO075"}));
    EXPECT_EQ(all.where, "where PRO075.CODPRO = EST250.CODPRO");
    // Once code and sequence are there, the date can no longer break a tie.
    EXPECT_EQ(all.order, QStringList({"(EST250.Codpro)", "(SEQMOV)"}));

    auto group = detail::adaptStatement(head + " and PRO075.GRUEST LIKE :vPARAM order by 8,2,3",
                                        {QString("%")}, Regional::brazilian(), dialect);
    EXPECT_EQ(group.order, QStringList({"(TIPMOV)", "(PRO075.DESPRO)", "(SEQMOV)"}));
    EXPECT_TRUE(group.where.endsWith("LIKE(PRO075.GRUEST, $1)"));

    auto desc = detail::adaptStatement("Select CODPRO,SEQMOV,ESTATU, PREMED from EST250 where "
                                       "CODPRO = :vCODPRO ORDER BY 1,2 DESC",
                                       {QString("A")}, Regional::brazilian(), dialect);
    EXPECT_EQ(desc.order, QStringList({"(CODPRO)", "(SEQMOV) DESC"}));

    for (const char* notKeyable :
         {"select count(*) from EST250", "select distinct CODPRO from EST250",
          "select CODPRO from EST250 group by CODPRO", "select * from (select * from EST250)",
          "select * from EST250 limit 3", "select * from sqlite_master"})
        EXPECT_FALSE(detail::adaptStatement(notKeyable, {}, Regional::brazilian(), dialect).keyable)
            << notKeyable;
}

TEST(DataStatementSteps, ClausesAreFoundAtTheTopLevelOnly) {
    const auto tokens = sql::tokenize(
        "select a, (select max(b) from X where c) from EST250 where d = 1 order by 1");
    const detail::adapt::Clauses c = detail::adapt::findClauses(tokens);
    ASSERT_GE(c.from, 0);
    EXPECT_EQ(tokens[c.select].text, "select");
    // The subquery's FROM and WHERE are not the statement's.
    EXPECT_EQ(sql::join(tokens.mid(c.from, 3)), "from EST250");
    EXPECT_EQ(sql::join(tokens.mid(c.where, 3)), "where d");
    EXPECT_EQ(tokens[c.order].text, "order");
    EXPECT_EQ(c.fromEnd, c.where);
    for (const char* notByKey :
         {"select distinct CODPRO from EST250", "select CODPRO from EST250 group by CODPRO",
          "select * from EST250 limit 3", "update EST250 set SEQMOV = 1",
          "select * from EST250 union select * from EST250"})
        EXPECT_FALSE(detail::adapt::findClauses(sql::tokenize(notByKey)).keyable) << notByKey;
    EXPECT_TRUE(detail::adapt::findClauses(tokens).keyable);
}

TEST(DataStatementSteps, ParametersMeetingADateColumnAreMarkedOnEitherSide) {
    const MarkedDialect dialect;
    auto tokens = sql::tokenize("select * from EST250 where DATMOV >= :a and :b >= EST250.DATMOV "
                                "and CODPRO like :c and QTDMOV = :d and DATMOV like :e");
    const std::vector<bool> dates = detail::adapt::renderParametersLikeAndDates(tokens, dialect);
    EXPECT_EQ(dates, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(sql::join(tokens).toStdString(),
              "select * from EST250 where DATMOV >= $1 and $2 >= EST250.DATMOV and LIKE(CODPRO, "
              "$3) and QTDMOV = $4 and LIKE(DATETEXT(DATMOV), $5)");
}

TEST(DataStatementSteps, OrderTermsTakeTheExpressionsTheyName) {
    const auto tokens = sql::tokenize("select CODPRO as C, SEQMOV from EST250 order by C, 2 desc");
    const detail::adapt::Clauses c = detail::adapt::findClauses(tokens);
    detail::AdaptedStatement out;
    out.tableRefs = {"EST250"};
    out.tableNames = {"EST250"};
    detail::adapt::resolveOrder(tokens, c, {"CODPRO", "SEQMOV"}, {"C", ""}, out);
    EXPECT_TRUE(out.orderResolved);
    EXPECT_EQ(out.order, QStringList({"(CODPRO)", "(SEQMOV) desc"}));

    detail::AdaptedStatement beyond;
    detail::adapt::resolveOrder(
        sql::tokenize("select CODPRO from EST250 order by 3"),
        detail::adapt::findClauses(sql::tokenize("select CODPRO from EST250 order by 3")),
        {"CODPRO"}, {""}, beyond);
    EXPECT_FALSE(beyond.orderResolved);
}

TEST_F(DataEngine, ACommandRunsAgainWithNewValuesWhereverItsLastRunStopped) {
    Table mov(db, "EST250");
    mov.open();
    addMovement(mov, "A", 1, "28/02/2016", "1");
    addMovement(mov, "A", 2, "01/03/2016", "2");
    addMovement(mov, "B", 1, "01/03/2016", "3");

    Command seq(db, QStringLiteral("select SEQMOV from EST250 where CODPRO = :c order by SEQMOV"));
    seq.bind(0, "A");
    ASSERT_TRUE(seq.next()); // stopped on its first row
    EXPECT_EQ(seq.value(0).toInt(), 1);
    seq.bind(0, "B");
    ASSERT_TRUE(seq.next());
    EXPECT_EQ(seq.value(0).toInt(), 1);
    EXPECT_FALSE(seq.next()); // ran to its end
    EXPECT_FALSE(seq.value(0).isValid());
    seq.bind(0, "A");
    int rows = 0;
    while (seq.next())
        ++rows;
    EXPECT_EQ(rows, 2);
}
