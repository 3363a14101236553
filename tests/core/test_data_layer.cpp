#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;

namespace {

class DataLayer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("ORVELA.mdb")); }
    Database db{file(), Regional::brazilian()};

    void addMovement(Table& t, const QString& code, int seq, const QString& date,
                     const QString& entSai = QStringLiteral("Entrada")) {
        t.insert();
        t.fieldByName("CODPRO").setText(code);
        t.fieldByName("SEQMOV").setText(QString::number(seq));
        t.fieldByName("DATMOV").setText(date);
        t.fieldByName("ENTSAI").setText(entSai);
        t.fieldByName("QTDMOV").setText("1");
        t.post();
    }

    QStringList column(Query& q, int field) {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(field).text();
        return out;
    }
};

} // namespace

TEST_F(DataLayer, NewFileHasTheEightTablesWithColumnsInPosition) {
    Table pro(db, "PRO075");
    pro.open();
    ASSERT_EQ(pro.fieldCount(), 10);
    EXPECT_EQ(pro.field(0).name(), "CODPRO");
    EXPECT_EQ(pro.field(8).name(), "ESTATU");
    for (const char* name :
         {"EMP001", "GRU075", "EST200", "EST250", "EST260", "EST262", "EST265"}) {
        Table t(db, name);
        EXPECT_NO_THROW(t.open()) << name;
    }
    Table mov(db, "EST250");
    mov.open();
    EXPECT_EQ(mov.field(1).name(), "SEQMOV");
    EXPECT_EQ(mov.field(10).name(), "SEQDOC");
}

TEST_F(DataLayer, SequenceSortsAsNumberSoTenIsLatest) {
    Table mov(db, "EST250");
    mov.open();
    for (int seq : {1, 9, 10, 2})
        addMovement(mov, "A", seq, "01/03/2016");
    Query q(db);
    q.setSql({"Select CODPRO,SEQMOV,ESTATU, PREMED from EST250",
              " where CODPRO = :vCODPRO ORDER BY 1,2 DESC"});
    q.setParam(0, "vCODPRO", "A");
    q.open();
    EXPECT_EQ(column(q, 1), QStringList({"10", "9", "2", "1"}));
    q.close();
    q.setMaxRecords(1);
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(1).text(), "10");
}

TEST_F(DataLayer, DateRangesAreInclusiveAndDatesMatchLikeInRegionalForm) {
    Table mov(db, "EST250");
    mov.open();
    addMovement(mov, "A", 1, "28/02/2016");
    addMovement(mov, "A", 2, "01/03/2016");
    addMovement(mov, "A", 3, "31/03/2016");
    addMovement(mov, "A", 4, "01/04/2016");
    addMovement(mov, "A", 5, "15/03/2017");

    Query range(db);
    range.setSql({"select * from EST250 where CODPRO <> :Vcodpro", " and DATMOV >= :Vdatini",
                  " and DATMOV <= :Vdatfin", " Order BY 1,2"});
    range.setParam(0, "Vcodpro", "");
    range.setParam(1, "Vdatini", "01/03/2016");
    range.setParam(2, "Vdatfin", "31/03/2016");
    range.open();
    EXPECT_EQ(column(range, 1), QStringList({"2", "3"}));
    EXPECT_EQ(range.fieldByName("DATMOV").text(), "31/03/2016");

    Query like(db);
    like.setSql({"select * from EST250 where DATMOV Like :vPARAM order by 1,2"});
    like.setParam(0, "vPARAM", "%03/2016%");
    like.open();
    EXPECT_EQ(column(like, 1), QStringList({"2", "3"}));

    // A bound that is no date stops the statement before any row is read.
    range.close();
    range.setParam(1, "Vdatini", "32/01/2016");
    try {
        range.open();
        FAIL() << "expected a conversion error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'32/01/2016' is not a valid date");
    }
    EXPECT_FALSE(range.isOpen());
}

TEST_F(DataLayer, LikeIgnoresCaseOfAccentedLetters) {
    Table pro(db, "PRO075");
    pro.open();
    for (const char* desc : {"AÇÚCAR CRISTAL", "Pão de forma", "MAÇÃ", "Macarrão"}) {
        pro.insert();
        pro.fieldByName("CODPRO").setText(QString::fromUtf8(desc).left(4));
        pro.fieldByName("DESPRO").setText(QString::fromUtf8(desc));
        pro.post();
    }
    Query q(db);
    q.setSql({"select * from PRO075", " where DESPRO LIKE :vPARAM order by 2"});
    q.setParam(0, "vPARAM", QString::fromUtf8("%çúc%"));
    q.open();
    EXPECT_EQ(column(q, 1), QStringList({QString::fromUtf8("AÇÚCAR CRISTAL")}));
    q.close();
    q.setParam(0, "vPARAM", QString::fromUtf8("%ÃO%"));
    q.open();
    EXPECT_EQ(column(q, 1),
              QStringList({QString::fromUtf8("Macarrão"), QString::fromUtf8("Pão de forma")}));
    q.close();
    q.setParam(0, "vPARAM", QString::fromUtf8("ma_ã"));
    q.open();
    EXPECT_EQ(column(q, 1), QStringList({QString::fromUtf8("MAÇÃ")}));
}

TEST_F(DataLayer, StaticSnapshotShowsOtherWritesOnlyAfterReopen) {
    Table a(db, "GRU075");
    Table b(db, "GRU075");
    a.open();
    b.open();
    b.insert();
    b.field(0).setText("BEBIDAS");
    b.post();
    EXPECT_TRUE(a.isEmpty());
    a.close();
    a.open();
    EXPECT_EQ(a.recordCount(), 1);
    EXPECT_EQ(a.field(0).text(), "BEBIDAS");
}

TEST_F(DataLayer, OneTableQueryIsEditableRowByRowAndJoinIsNot) {
    Table counter(db, "EST200");
    counter.open();
    counter.insert();
    counter.field(0).setText("P1");
    counter.field(1).setText("7");
    counter.post();

    Query q(db);
    q.setSql({"Select * from EST200", " where CODPRO =:vCODPRO"});
    q.setParam(0, "vCODPRO", "P1");
    q.open();
    ASSERT_EQ(q.fieldCount(), 2); // the row key stays hidden
    q.edit();
    q.field(1).setText(QString::number(q.field(1).asNumber() + 1));
    q.post();
    q.close();
    q.open();
    EXPECT_EQ(q.field(1).text(), "8");

    Query join(db);
    join.setSql({"select EST250.CODPRO, PRO075.DESPRO from EST250, PRO075",
                 " where PRO075.CODPRO = EST250.CODPRO"});
    join.open();
    EXPECT_FALSE(join.canModify());
    EXPECT_THROW(join.insert(), Error);
}

TEST_F(DataLayer, RecordChangedByAnotherConnectionIsNotOverwritten) {
    Table pro(db, "PRO075");
    pro.open();
    pro.insert();
    pro.fieldByName("CODPRO").setText("X");
    pro.fieldByName("ESTATU").setText("5");
    pro.post();

    Database other(file(), Regional::brazilian());
    Table theirs(other, "PRO075");
    theirs.open();
    theirs.edit();
    theirs.fieldByName("ESTATU").setText("9");
    theirs.post();

    pro.edit();
    pro.fieldByName("ESTATU").setText("6");
    EXPECT_THROW(pro.post(), RecordChangedError);
    EXPECT_TRUE(pro.isEditing());
    pro.cancel();
    pro.close();
    pro.open();
    EXPECT_EQ(pro.fieldByName("ESTATU").text(), "9");
    pro.edit();
    pro.fieldByName("ESTATU").setText("10");
    pro.post();
    EXPECT_THROW(theirs.remove(), RecordChangedError) << "deleting a stale row is refused too";
}

TEST_F(DataLayer, ValuesReadAndWriteAsRegionalText) {
    Table mov(db, "EST250");
    mov.open();
    mov.insert();
    mov.fieldByName("CODPRO").setText("A");
    mov.fieldByName("SEQMOV").setText("1");
    mov.fieldByName("QTDMOV").setText("12,5");
    try {
        mov.fieldByName("VLRMOV").setText("12.5");
        FAIL();
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'12.5' is not a valid floating point value");
    }
    mov.fieldByName("VLRMOV").setText("");
    mov.post();
    EXPECT_EQ(mov.fieldByName("QTDMOV").text(), "12,5");
    EXPECT_DOUBLE_EQ(mov.fieldByName("QTDMOV").asNumber(), 12.5);
    EXPECT_TRUE(mov.fieldByName("VLRMOV").isNull());
    EXPECT_EQ(mov.fieldByName("VLRMOV").text(), "");

    Database dotted(file(), Regional{u'.', "MM/dd/yyyy"});
    Table same(dotted, "EST250");
    same.open();
    EXPECT_EQ(same.fieldByName("QTDMOV").text(), "12.5");

    Query arithmetic(db);
    arithmetic.setSql({"select CODPRO, QTDMOV*2 - 1 from EST250"});
    arithmetic.open();
    EXPECT_EQ(arithmetic.field(1).text(), "24");
}

TEST_F(DataLayer, FailedPostWritesNothing) {
    Table mov(db, "EST250");
    Table counter(db, "EST200");
    mov.open();
    counter.open();
    mov.setPostHook([&] {
        counter.insert();
        counter.field(0).setText("A");
        counter.field(1).setText("1");
        counter.post();
        throw Error("no");
    });
    mov.insert();
    mov.fieldByName("CODPRO").setText("A");
    mov.fieldByName("SEQMOV").setText("1");
    EXPECT_THROW(mov.post(), Error);
    EXPECT_EQ(mov.state(), DataSet::State::Insert);
    counter.cancel();
    mov.setPostHook({});
    mov.cancel();

    Query check(db);
    check.setSql({"select * from EST250"});
    check.open();
    EXPECT_TRUE(check.isEmpty());
    check.close();
    check.setSql({"select * from EST200"});
    check.open();
    EXPECT_TRUE(check.isEmpty());

    // Duplicate keys are refused with a readable message.
    addMovement(mov, "A", 1, "01/01/2020");
    EXPECT_THROW(addMovement(mov, "A", 1, "01/01/2020"), Error);
}

TEST_F(DataLayer, LocateFindsPrefixIgnoringCaseAndStaysWhenNotFound) {
    Table pro(db, "PRO075");
    pro.open();
    for (const char* code : {"123", "12", "abc"}) {
        pro.insert();
        pro.fieldByName("CODPRO").setText(code);
        pro.post();
    }
    pro.first();
    EXPECT_TRUE(pro.locate("CODPRO", "12"));
    EXPECT_EQ(pro.fieldByName("CODPRO").text(), "123"); // first in table order
    EXPECT_TRUE(pro.locate("CODPRO", "AB"));
    EXPECT_EQ(pro.recNo(), 2);
    EXPECT_FALSE(pro.locate("CODPRO", "zz"));
    EXPECT_EQ(pro.recNo(), 2);
}

TEST_F(DataLayer, ParameterPastTheEndAndClosedObjectsFail) {
    Query q(db);
    q.setSql({"select * from PRO075"});
    EXPECT_EQ(q.paramCount(), 0);
    EXPECT_THROW(q.param(0), Error);
    Table t(db, "PRO075");
    EXPECT_THROW(t.field(0), Error);
    EXPECT_THROW(t.insert(), Error);
}

TEST(DataFile, ForeignOrDamagedFileIsLeftByteForByte) {
    QByteArray foreign(4096, '\0');
    foreign.replace(4, 16, "Other database 1"); // another engine's file header
    QByteArray damaged(8192, '\x5a');
    damaged.replace(0, 16, QByteArray("SQLite format 3\0", 16)); // right header, no database
    for (const QByteArray& content : {foreign, damaged}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("ORVELA.mdb");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            Database db(path, Regional::brazilian());
            FAIL() << "the file must be refused";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("ORVELA.mdb")) << e.message().toStdString();
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"ORVELA.mdb"}));
    }
}
