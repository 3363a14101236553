#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "registers/core/company_rules.h"
#include "registers/core/key_guard.h"
#include "registers/core/product_rules.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

const Regional comma = Regional::brazilian();
const Regional dot{u'.', u"MM/dd/yyyy"_s};

std::string suggestion(const char* min, const char* max, const char* balance,
                       const Regional& regional = comma) {
    return replenishmentSuggestion(QString::fromUtf8(min), QString::fromUtf8(max),
                                   QString::fromUtf8(balance), regional)
        .toStdString();
}

TEST(ReplenishmentSuggestion, MaximumMinusBalanceOnlyBelowTheMinimum) {
    EXPECT_EQ(noReplenishmentSuggestion(), u"___________________"_s);
    EXPECT_EQ(noReplenishmentSuggestion().size(), 19);
    EXPECT_EQ(suggestion("5", "20", "3"), "17");
    // Equal to the minimum: nothing to buy.
    EXPECT_EQ(suggestion("5", "20", "5"), "___________________");
    EXPECT_EQ(suggestion("5", "20", "8"), "___________________");
    // A maximum below the minimum is not checked: the suggestion is negative.
    EXPECT_EQ(suggestion("10", "5", "7"), "-2");
    // A negative balance counts in full.
    EXPECT_EQ(suggestion("1", "4", "-2"), "6");
}

TEST(ReplenishmentSuggestion, FractionsUseTheRegionalSeparator) {
    EXPECT_EQ(suggestion("5", "10", "2,5"), "7,5");
    EXPECT_EQ(suggestion("5", "10", "2.5", dot), "7.5");
    // The general format: no trailing zeros, no binary noise.
    EXPECT_EQ(suggestion("1", "0,3", "0,1"), "0,2");
}

TEST(ReplenishmentSuggestion, AnEmptyOrUnreadableValueGivesTheUnderscoresNeverAnError) {
    EXPECT_EQ(suggestion("5", "", "3"), "___________________");
    EXPECT_EQ(suggestion("5", "20", ""), "___________________");
    EXPECT_EQ(suggestion("", "20", "3"), "___________________");
    EXPECT_EQ(suggestion("5", "vinte", "3"), "___________________");
    EXPECT_NO_THROW(suggestion("x", "y", "z"));
}

TEST(ProductDefaults, EachBoxHasItsDefaultAndTheCodeFillsThemInOrder) {
    EXPECT_EQ(productDefault(ProductNumber::Minimum), u"1"_s);
    EXPECT_EQ(productDefault(ProductNumber::Maximum), u"1"_s);
    EXPECT_EQ(productDefault(ProductNumber::CostPrice), u"0"_s);
    EXPECT_EQ(productDefault(ProductNumber::SalePrice), u"0"_s);
    EXPECT_EQ(productDefault(ProductNumber::Balance), u"0"_s);
    QStringList columns;
    for (ProductNumber box : kDefaultsOnCodeExit)
        columns << productColumn(box);
    EXPECT_EQ(columns,
              (QStringList{u"ESTATU"_s, u"ESTMAX"_s, u"ESTMIN"_s, u"PRECUS"_s, u"PREVEN"_s}));
}

TEST(CompanyRules, TwentySevenStatesInTheBoxOrderAndUpperCase) {
    const QStringList& codes = stateCodes();
    ASSERT_EQ(codes.size(), 27);
    EXPECT_EQ(codes.first(), u"AC"_s);
    EXPECT_EQ(codes.at(3), u"AM"_s);
    EXPECT_EQ(codes.at(20), u"RS"_s);
    EXPECT_EQ(codes.last(), u"TO"_s);
    EXPECT_EQ(normalizeStateCode(u"sp"_s), u"SP"_s);
    EXPECT_EQ(normalizeStateCode(u"xx"_s), u"XX"_s);
}

class ProductCodeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> store = teststore::openStore(dir.path());
    Database& db = *store;
    Table products{db, u"PRO075"_s};

    void SetUp() override {
        products.open();
        for (const QString& code : {u"10"_s, u"abc"_s}) {
            products.append();
            products.fieldByName(u"CODPRO"_s).setText(code);
            products.post();
        }
        guardProductCode(products);
    }

    qsizetype stored(const QString& code) {
        Query q(db);
        q.setSql({u"select * from PRO075 where CODPRO = :c"_s});
        q.setParam(0, u"c"_s, code);
        q.open();
        return q.recordCount();
    }

    std::string postError() {
        try {
            products.post();
        } catch (const Error& e) {
            return e.message().toStdString();
        }
        return {};
    }
};

TEST_F(ProductCodeTest, ANewProductWithATakenCodeIsRefusedAndStaysToBeCorrected) {
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"10"_s);
    products.fieldByName(u"DESPRO"_s).setText(u"Outro"_s);
    EXPECT_EQ(postError(), "Já existe um produto com o código \"10\". Informe outro código ou "
                           "cancele.");
    EXPECT_EQ(products.state(), DataSet::State::Insert);
    EXPECT_EQ(products.fieldByName(u"DESPRO"_s).text(), u"Outro"_s);
    EXPECT_EQ(stored(u"10"_s), 1);

    // Corrected, it posts.
    products.fieldByName(u"CODPRO"_s).setText(u"11"_s);
    EXPECT_EQ(postError(), "");
    EXPECT_EQ(stored(u"11"_s), 1);
}

TEST_F(ProductCodeTest, CodesCompareExactly) {
    // Another letter case or a longer code is another product.
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"ABC"_s);
    EXPECT_EQ(postError(), "");
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"100"_s);
    EXPECT_EQ(postError(), "");
}

TEST_F(ProductCodeTest, EditingKeepsItsOwnCodeButCannotTakeAnother) {
    products.first();
    ASSERT_EQ(products.fieldByName(u"CODPRO"_s).text(), u"10"_s);
    products.edit();
    products.fieldByName(u"DESPRO"_s).setText(u"Martelo"_s);
    EXPECT_EQ(postError(), "");

    products.edit();
    products.fieldByName(u"CODPRO"_s).setText(u"abc"_s);
    EXPECT_NE(postError().find("\"abc\""), std::string::npos);
    EXPECT_EQ(products.state(), DataSet::State::Edit);
    products.cancel();
    EXPECT_EQ(stored(u"10"_s), 1);
    EXPECT_EQ(stored(u"abc"_s), 1);
}

TEST_F(ProductCodeTest, AGroupNameIsGuardedTheSameWay) {
    Table groups(db, u"GRU075"_s);
    groups.open();
    guardGroupName(groups);
    for (const QString& name : {u"Tintas"_s, u"Ferragens"_s}) {
        groups.append();
        groups.field(0).setText(name);
        groups.post();
    }
    groups.append();
    groups.field(0).setText(u"Tintas"_s);
    try {
        groups.post();
        ADD_FAILURE() << "posted a second Tintas";
    } catch (const Error& e) {
        EXPECT_EQ(
            e.message(),
            u"Já existe um grupo de estoque chamado \"Tintas\". Informe outro nome ou cancele."_s);
    }
    EXPECT_EQ(groups.state(), DataSet::State::Insert);
    groups.cancel();
    // Renaming a group onto itself is no conflict; onto another one is.
    groups.first();
    groups.edit();
    groups.field(0).setText(u"Tintas"_s);
    EXPECT_NO_THROW(groups.post());
    groups.edit();
    groups.field(0).setText(u"Ferragens"_s);
    EXPECT_THROW(groups.post(), Error);
}

TEST_F(ProductCodeTest, SuggestionFollowsTheCurrentRecord) {
    const auto set = [this](const char* min, const char* max, const char* balance) {
        products.edit();
        products.fieldByName(u"ESTMIN"_s).setText(QString::fromUtf8(min));
        products.fieldByName(u"ESTMAX"_s).setText(QString::fromUtf8(max));
        products.fieldByName(u"ESTATU"_s).setText(QString::fromUtf8(balance));
        products.post();
    };
    products.first();
    set("5", "20", "3");
    EXPECT_EQ(currentReplenishmentSuggestion(products), u"17"_s);
    products.next();
    set("10", "", "7"); // a minimum with no maximum: no suggestion, no error
    EXPECT_EQ(currentReplenishmentSuggestion(products), noReplenishmentSuggestion());
    set("10", "5", "7");
    EXPECT_EQ(currentReplenishmentSuggestion(products), u"-2"_s);
    products.append();
    EXPECT_EQ(currentReplenishmentSuggestion(products), noReplenishmentSuggestion());
    products.cancel();
    products.close();
    EXPECT_EQ(currentReplenishmentSuggestion(products), noReplenishmentSuggestion());
}

} // namespace
