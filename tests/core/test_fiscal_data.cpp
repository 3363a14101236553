#include "registers/core/fiscal_data.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace orvela;

namespace {

const QString kCompany = QStringLiteral("12345678000190");

class FiscalDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database::Transaction tx(*db, Lock::Write);
        Command(*db, QStringLiteral("insert into PRO075 (CODPRO, DESPRO) values ('10', 'Martelo')"))
            .run();
        Command(*db, QStringLiteral("insert into EMP001 (CNPCPF) values ('12345678000190')")).run();
        tx.commit();
    }
    qint64 rows(const char* table) {
        Command c(*db, QStringLiteral("select count(*) from ") + QLatin1String(table));
        return c.next() ? c.value(0).toLongLong() : -1;
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db = teststore::openStore(dir.path());
};

} // namespace

TEST_F(FiscalDataTest, NothingGivenReadsTheDefaultsAndWritingThemLeavesNoRow) {
    EXPECT_EQ(readItemFiscalData(*db, "10"), ItemFiscalData{});
    EXPECT_EQ(readItemFiscalData(*db, "10").itemType, QStringLiteral("00"));
    EXPECT_EQ(readCompanyFiscalData(*db, "12345678000190"), CompanyFiscalData{});

    writeItemFiscalData(*db, "10", {"07", "8205.20.00", "01.001.00"});
    EXPECT_EQ(readItemFiscalData(*db, "10"), (ItemFiscalData{"07", "82052000", "0100100"}));
    EXPECT_EQ(readAllItemFiscalData(*db).value("10").ncm, QStringLiteral("82052000"));
    writeItemFiscalData(*db, "10", {"00", " ", ""});
    EXPECT_EQ(rows("PRO076"), 0);

    writeCompanyFiscalData(*db, "12345678000190", {"110.042.490.114", "3550308", "sp", "b", "0"});
    EXPECT_EQ(readCompanyFiscalData(*db, "12345678000190"),
              (CompanyFiscalData{"110042490114", "3550308", "SP", "B", "0"}));
    EXPECT_EQ(rows("EMP002"), 1);
}

TEST_F(FiscalDataTest, WhatCannotBeStoredIsRefusedNamingItAndNothingIsWritten) {
    // Each case writes one bad value; the message names it.
    const std::vector<std::pair<std::function<void()>, const char*>> cases{
        {[&] {
             writeItemFiscalData(*db, "10", {"11", "", ""});
         },
         "Tipo do item"},
        {[&] {
             writeItemFiscalData(*db, "10", {"00", "8205200", ""});
         },
         "NCM"},
        {[&] {
             writeItemFiscalData(*db, "10", {"00", "8205200A", ""});
         },
         "NCM"},
        {[&] {
             writeItemFiscalData(*db, "10", {"00", "", "01001"});
         },
         "CEST"},
        {[&] {
             writeCompanyFiscalData(*db, kCompany, {"", "355030", "SP", "A", "1"});
         },
         "município"},
        {[&] {
             writeCompanyFiscalData(*db, kCompany, {"", "", "XX", "A", "1"});
         },
         "UF"},
        {[&] {
             writeCompanyFiscalData(*db, kCompany, {"", "", "", "D", "1"});
         },
         "Perfil"},
        {[&] {
             writeCompanyFiscalData(*db, kCompany, {"", "", "", "A", "2"});
         },
         "Atividade"},
        {[&] {
             writeCompanyFiscalData(*db, kCompany, {"ISENTA", "", "", "A", "1"});
         },
         "Inscrição"},
    };
    for (const auto& [write, named] : cases) {
        try {
            write();
            ADD_FAILURE() << named;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(named)))
                << e.message().toStdString();
        }
    }
    // Tied to a registered product and company.
    EXPECT_THROW(writeItemFiscalData(*db, "99", {"07", "", ""}), Error);
    EXPECT_THROW(writeCompanyFiscalData(*db, "00000000000000", {"", "", "SP", "A", "1"}), Error);
    EXPECT_EQ(rows("PRO076") + rows("EMP002"), 0);
}
