#include "registers/core/fiscal_data.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;

namespace {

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
    const struct {
        ItemFiscalData item;
        const char* named;
    } items[] = {
        {{"11", "", ""}, "Tipo do item"},
        {{"00", "8205200", ""}, "NCM"},
        {{"00", "8205200A", ""}, "NCM"},
        {{"00", "", "01001"}, "CEST"},
    };
    for (const auto& c : items) {
        try {
            writeItemFiscalData(*db, "10", c.item);
            ADD_FAILURE() << c.named;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << e.message().toStdString();
        }
    }
    const struct {
        CompanyFiscalData company;
        const char* named;
    } companies[] = {
        {{"", "355030", "SP", "A", "1"}, "município"},
        {{"", "", "XX", "A", "1"}, "UF"},
        {{"", "", "", "D", "1"}, "Perfil"},
        {{"", "", "", "A", "2"}, "Atividade"},
        {{"ISENTA", "", "", "A", "1"}, "Inscrição"},
    };
    for (const auto& c : companies) {
        try {
            writeCompanyFiscalData(*db, "12345678000190", c.company);
            ADD_FAILURE() << c.named;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named)))
                << e.message().toStdString();
        }
    }
    // Tied to a registered product and company.
    EXPECT_THROW(writeItemFiscalData(*db, "99", {"07", "", ""}), Error);
    EXPECT_THROW(writeCompanyFiscalData(*db, "00000000000000", {"", "", "SP", "A", "1"}), Error);
    EXPECT_EQ(rows("PRO076") + rows("EMP002"), 0);
}
