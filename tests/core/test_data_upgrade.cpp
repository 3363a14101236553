// Files written before every table had a key column of its own: six of the
// eight tables relied on SQLite's implicit rowid. Such a file opens, gains the
// column in place, and shows the same rows in the same order.

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/schema.h"
#include "data/core/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orvela;

namespace {

/// The tables exactly as the earlier program created them.
const char* const kOldSchema = R"(
CREATE TABLE EMP001 (CNPCPF VARCHAR(255), NOMEMP VARCHAR(255), ENDEMP VARCHAR(255), NUMEND VARCHAR(255), BAIEND VARCHAR(255), CEPLOC VARCHAR(255), CIDEND VARCHAR(255), SIGUFS VARCHAR(255), EMAEMP VARCHAR(255), FONEMP VARCHAR(255), USUSIS VARCHAR(255), SENUSU VARCHAR(255), NUMREG INTEGER PRIMARY KEY);
CREATE TABLE GRU075 (GRUEST VARCHAR(255) NOT NULL, UNIQUE (GRUEST));
CREATE TABLE PRO075 (CODPRO VARCHAR(255) NOT NULL, DESPRO VARCHAR(255), GRUEST VARCHAR(255), LOCEST VARCHAR(255), PRECUS DOUBLE, PREVEN DOUBLE, ESTMIN DOUBLE, ESTMAX DOUBLE, ESTATU DOUBLE, UNIPRO VARCHAR(255), UNIQUE (CODPRO));
CREATE TABLE EST200 (CODPRO VARCHAR(255) NOT NULL, ULTSEQ INTEGER, UNIQUE (CODPRO));
CREATE TABLE EST250 (CODPRO VARCHAR(255) NOT NULL, SEQMOV INTEGER NOT NULL, DATMOV DATE, ENTSAI VARCHAR(255), TIPMOV VARCHAR(255), QTDMOV DOUBLE, VLRMOV DOUBLE, PREMED DOUBLE, ESTATU DOUBLE, DOCORI VARCHAR(255), SEQDOC DOUBLE, UNIQUE (CODPRO,SEQMOV));
CREATE TABLE EST260 (CODINV VARCHAR(255) NOT NULL, DATENT DATE, OBSINV LONGTEXT, SITINV VARCHAR(255), UNIQUE (CODINV));
CREATE TABLE EST262 (CODINV VARCHAR(255) NOT NULL, CODPRO VARCHAR(255) NOT NULL, ESTATU DOUBLE, QTDCON DOUBLE, DIFCON DOUBLE, SEQMOV INTEGER, DATMOV DATE, UNIQUE (CODINV,CODPRO));
CREATE TABLE EST265 (CODPRO VARCHAR(255), QTDCON DOUBLE, CODINV VARCHAR(255), NUMREG INTEGER PRIMARY KEY);
CREATE INDEX EST265_CODPRO ON EST265 (CODPRO);
CREATE INDEX EST265_CODINV ON EST265 (CODINV);
CREATE INDEX EST250_DATMOV ON EST250 (DATMOV);
PRAGMA journal_mode=WAL;
-- Rows whose table order (rowid) is not the order they were written in, with gaps.
INSERT INTO GRU075 (rowid, GRUEST) VALUES (7, 'Tintas'), (2, 'Ferragens'), (40, 'Elétrica');
INSERT INTO PRO075 (rowid, CODPRO, DESPRO, PRECUS) VALUES (3, '10', 'Martelo', 12.5), (1, '9', 'Prego', '0,35');
INSERT INTO EST250 (rowid, CODPRO, SEQMOV, DATMOV, QTDMOV) VALUES (12, '10', 2, '2016-03-02', 5), (11, '10', 1, '2016-03-01', 10);
INSERT INTO EST265 (CODPRO, QTDCON, CODINV) VALUES ('10', 3, '1');
)";

QString run(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString out = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    return out;
}

QString single(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QStringList column(DataSet& set, int field) {
    QStringList out;
    for (set.first(); !set.eof(); set.next())
        out << set.field(field).text();
    return out;
}

class DataUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &db), SQLITE_OK);
        const QString error = run(db, QString::fromUtf8(kOldSchema));
        sqlite3_close(db);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    QString file() const { return dir.filePath(QStringLiteral("ORVELA.mdb")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DataUpgrade, AnEarlierFileGainsItsKeysInPlaceWithTheSameRowsInTheSameOrder) {
    {
        Database db(file(), Regional::brazilian());
        Table groups(db, QStringLiteral("GRU075"));
        groups.open();
        EXPECT_EQ(groups.fieldCount(), 1); // the key stays hidden
        EXPECT_EQ(column(groups, 0),
                  (QStringList{"Ferragens", "Tintas", QString::fromUtf8("Elétrica")}));
        Table products(db, QStringLiteral("PRO075"));
        products.open();
        EXPECT_EQ(column(products, 0), (QStringList{"9", "10"}));
        EXPECT_EQ(products.fieldCount(), 10);
        products.first();
        EXPECT_EQ(products.fieldByName("PRECUS").text(), QStringLiteral("0,35"));
        Query moves(db);
        moves.setSql({QStringLiteral("select * from EST250")});
        moves.open();
        EXPECT_EQ(moves.fieldCount(), 11);
        EXPECT_EQ(column(moves, 1), (QStringList{"1", "2"}));

        // Written after the upgrade: last in table order, and editable.
        groups.insert();
        groups.field(0).setText(QStringLiteral("Zinco"));
        groups.post();
        groups.first();
        groups.edit();
        groups.field(0).setText(QStringLiteral("Ferragens e Pregos"));
        groups.post();
    }
    EXPECT_EQ(single(file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    // The old keys are the new ones: nothing was renumbered.
    EXPECT_EQ(single(file(), "SELECT group_concat(NUMREG) FROM GRU075"),
              QStringLiteral("2,7,40,41"));
    EXPECT_EQ(single(file(), "SELECT group_concat(NUMREG) FROM EST250"), QStringLiteral("11,12"));

    Database again(file(), Regional::brazilian());
    Table groups(again, QStringLiteral("GRU075"));
    groups.open();
    EXPECT_EQ(column(groups, 0), (QStringList{"Ferragens e Pregos", "Tintas",
                                              QString::fromUtf8("Elétrica"), "Zinco"}));
}

TEST_F(DataUpgrade, EveryTableEndsWithItsKeyAfterTheColumnsInTheirPositions) {
    { Database db(file(), Regional::brazilian()); }
    for (const TableDef& t : tableDefs()) {
        const QByteArray sql =
            QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('%1')")
                .arg(t.name)
                .toUtf8();
        QStringList names;
        for (const FieldDef& f : t.fields)
            names << f.name;
        names << QLatin1String(kHiddenKeyColumn);
        EXPECT_EQ(single(file(), sql.constData()), names.join(u',')) << t.name.toStdString();
    }
    // A fresh file is made the same way.
    QTemporaryDir other;
    const QString fresh = other.filePath(QStringLiteral("ORVELA.mdb"));
    { Database db(fresh, Regional::brazilian()); }
    EXPECT_EQ(single(fresh, "SELECT sql FROM sqlite_master WHERE name = 'GRU075'"),
              single(file(), "SELECT sql FROM sqlite_master WHERE name = 'GRU075'"));
}
