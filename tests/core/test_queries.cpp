#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "queries/core/inventory_search.h"
#include "queries/core/movement_search.h"
#include "queries/core/product_search.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

struct Product {
    const char* code;
    const char* description;
    const char* group;
    const char* location;
};

struct Movement {
    const char* code;
    int sequence;
    const char* date;
    const char* type;
};

struct Inventory {
    const char* code;
    const char* date;
    const char* observation;
    const char* situation;
};

class SearchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> store = teststore::openStore(dir.path());
    Database& db = *store;
    Query result{db};

    void addProducts(std::initializer_list<Product> rows) {
        Table t(db, u"PRO075"_s);
        t.open();
        for (const Product& p : rows) {
            t.append();
            t.fieldByName(u"CODPRO"_s).setText(QString::fromUtf8(p.code));
            t.fieldByName(u"DESPRO"_s).setText(QString::fromUtf8(p.description));
            t.fieldByName(u"GRUEST"_s).setText(QString::fromUtf8(p.group));
            t.fieldByName(u"LOCEST"_s).setText(QString::fromUtf8(p.location));
            t.post();
        }
    }

    void addMovements(std::initializer_list<Movement> rows) {
        Table t(db, u"EST250"_s);
        t.open();
        for (const Movement& m : rows) {
            t.append();
            t.fieldByName(u"CODPRO"_s).setText(QString::fromUtf8(m.code));
            t.fieldByName(u"SEQMOV"_s).setText(QString::number(m.sequence));
            t.fieldByName(u"DATMOV"_s).setText(QString::fromUtf8(m.date));
            t.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
            t.fieldByName(u"TIPMOV"_s).setText(QString::fromUtf8(m.type));
            t.fieldByName(u"QTDMOV"_s).setText(u"1"_s);
            t.post();
        }
    }

    void addInventories(std::initializer_list<Inventory> rows) {
        Table t(db, u"EST260"_s);
        t.open();
        for (const Inventory& i : rows) {
            t.append();
            t.fieldByName(u"CODINV"_s).setText(QString::fromUtf8(i.code));
            t.fieldByName(u"DATENT"_s).setText(QString::fromUtf8(i.date));
            t.fieldByName(u"OBSINV"_s).setText(QString::fromUtf8(i.observation));
            t.fieldByName(u"SITINV"_s).setText(QString::fromUtf8(i.situation));
            t.post();
        }
    }

    /// The result's rows, each as the texts of the given columns joined by
    /// "/", the rows joined by blanks.
    std::string rows(std::initializer_list<int> columns) {
        QStringList out;
        for (result.first(); !result.eof(); result.next()) {
            QStringList texts;
            for (int c : columns)
                texts << result.field(c).text();
            out << texts.join(u'/');
        }
        return out.join(u' ').toStdString();
    }

    void addCatalogue() {
        addProducts({
            {"9", "Prego", "Ferragens", "AD0101"},
            {"10", "Martelo", "Ferramentas", "AE0203"},
            {"110", "Alicate", "Ferramentas", "BD0101"},
            {"10A", "Serrote", "Ferramentas", "AD0305"},
            {"20", "Parafuso", "Ferragens", "CE0101"},
            {"30", "", "Tintas", "AD0909"},
        });
    }
};

// --- Product search -----------------------------------------------------

TEST_F(SearchTest, EachPageKnowsItsOwnCriteriaAndItsSpellingOfTheCode) {
    addCatalogue();
    using F = ProductSearchForm;
    EXPECT_EQ(productSearchCriteria(F::SelectionPage),
              (QStringList{u"(Todos)"_s, u"Código do Produto"_s, u"Descrição do Produto"_s,
                           u"Grupo de Estoque"_s, u"Localização"_s}));
    EXPECT_EQ(productSearchCriteria(F::SearchPage).at(1), u"Codigo do Produto"_s);
    // The selection page's code criterion has its accent; the other spelling
    // is no criterion there, and lists everything, as on the search page.
    searchProducts(result, F::SelectionPage, u"Código do Produto"_s, u"10"_s);
    EXPECT_EQ(rows({0}), "10 10A 110");
    searchProducts(result, F::SelectionPage, u"Codigo do Produto"_s, u"10"_s);
    EXPECT_EQ(result.recordCount(), 6);
    searchProducts(result, F::SearchPage, u"Código do Produto"_s, u"10"_s);
    EXPECT_EQ(result.recordCount(), 6);
    // Every product column, in the table's positions, on both pages.
    EXPECT_EQ(result.fieldCount(), 10);
    searchProducts(result, F::SelectionPage, u"Descrição do Produto"_s, u"ar"_s);
    EXPECT_EQ(rows({1}), "Martelo Parafuso");
    EXPECT_EQ(result.fieldByName(u"UNIPRO"_s).index(), 9);
}

TEST_F(SearchTest, ProductSearchFindsAndOrdersAsEachCriterionSays) {
    addCatalogue();
    using F = ProductSearchForm;

    loadAllProducts(result);
    EXPECT_EQ(rows({0}), "10 10A 110 20 30 9");

    searchProducts(result, F::SearchPage, u"Codigo do Produto"_s, u"10"_s);
    EXPECT_EQ(rows({0}), "10 10A 110");
    // Ordered by description, not by code.
    searchProducts(result, F::SearchPage, u"Descrição do Produto"_s, u"a"_s);
    EXPECT_EQ(rows({1}), "Alicate Martelo Parafuso");
    // Group and location results come by code, not by the searched column.
    searchProducts(result, F::SearchPage, u"Grupo de Estoque"_s, u"ferra"_s);
    EXPECT_EQ(rows({0}), "10 10A 110 20 9");
    searchProducts(result, F::SelectionPage, u"Localização"_s, u"AD"_s);
    EXPECT_EQ(rows({0}), "10A 30 9");
    // "(Todos)" ignores the text.
    searchProducts(result, F::SearchPage, u"(Todos)"_s, u"nada disso"_s);
    EXPECT_EQ(rows({0}), "10 10A 110 20 30 9");
    // An empty text lists every product that has a value in the column.
    searchProducts(result, F::SearchPage, u"Descrição do Produto"_s, QString());
    EXPECT_EQ(rows({0}), "110 10 20 9 10A");
}

TEST_F(SearchTest, SearchTextIsBoundWithItsWildcardsAndNeverBreaksTheStatement) {
    addCatalogue();
    addProducts({{"O'Neil", "Chave 10% off", "Ferragens", "X"}});

    // "_" stands for any one character, "%" for any run.
    searchProducts(result, ProductSearchForm::SearchPage, u"Codigo do Produto"_s, u"1_"_s);
    EXPECT_EQ(rows({0}), "10 10A 110");
    searchProducts(result, ProductSearchForm::SearchPage, u"Descrição do Produto"_s, u"M%o"_s);
    EXPECT_EQ(rows({0}), "10");
    // Quotes and SQL words are only text.
    searchProducts(result, ProductSearchForm::SearchPage, u"Codigo do Produto"_s, u"O'Neil"_s);
    EXPECT_EQ(rows({0}), "O'Neil");
    searchProducts(result, ProductSearchForm::SearchPage, u"Codigo do Produto"_s, u"' or 1=1 --"_s);
    EXPECT_EQ(rows({0}), "");
}

TEST_F(SearchTest, AnUnknownCriterionListsEveryRowWithoutError) {
    addCatalogue();
    addMovements({{"10", 1, "01/03/2016", "Movimento"}});
    addInventories({{"I1", "01/03/2016", "", "Aberto"}});

    EXPECT_NO_THROW(searchProducts(result, ProductSearchForm::SearchPage, u"preço"_s, u"10"_s));
    EXPECT_EQ(rows({0}), "10 10A 110 20 30 9");
    EXPECT_NO_THROW(
        searchProducts(result, ProductSearchForm::SelectionPage, u"codigo do produto"_s, u"10"_s));
    EXPECT_EQ(result.recordCount(), 6);
    EXPECT_NO_THROW(searchMovements(result, u"todos"_s, u"x"_s));
    EXPECT_EQ(rows({0}), "10");
    EXPECT_NO_THROW(searchInventories(result, QString(), u"x"_s));
    EXPECT_EQ(rows({0}), "I1");
}

// --- Movement query -------------------------------------------------------

class MovementSearchTest : public SearchTest {
protected:
    void SetUp() override {
        addCatalogue();
        addMovements({
            {"110", 1, "05/03/2016", "Movimento"},
            {"10", 10, "02/04/2016", "Acerto"},
            {"10", 9, "01/04/2016", "Movimento"},
            {"10A", 1, "15/03/2016", "Acerto"},
            {"20", 1, "20/02/2016", "Movimento"},
            {"9", 1, "03/03/2016", "Acerto"},
            {"gone", 1, "03/03/2016", "Movimento"}, // no such product: never listed
        });
    }
};

TEST_F(MovementSearchTest, EveryCriterionGivesTheColumnsThePageShowsInItsOrder) {
    const QStringList columns{u"CODPRO"_s, u"DESPRO"_s, u"SEQMOV"_s, u"DATMOV"_s,
                              u"ENTSAI"_s, u"QTDMOV"_s, u"ESTATU"_s, u"TIPMOV"_s,
                              u"VLRMOV"_s, u"PREMED"_s, u"GRUEST"_s, u"LOCEST"_s};
    const auto names = [&] {
        QStringList out;
        for (const FieldDef& f : result.fieldDefs())
            out << f.name.toUpper();
        return out;
    };
    loadAllMovements(result);
    EXPECT_EQ(names(), columns);
    ASSERT_EQ(movementSearchCriteria().size(), 7);
    for (const QString& criterion : movementSearchCriteria()) {
        searchMovements(result, criterion, u"1"_s);
        EXPECT_EQ(names(), columns) << criterion.toStdString();
        EXPECT_EQ(result.fieldByName(u"ESTATU"_s).index(), 6); // the movement's, not the product's
    }
}

TEST_F(MovementSearchTest, OpeningListsEveryJoinedMovementBySequenceAsANumber) {
    loadAllMovements(result);
    EXPECT_EQ(rows({0, 2}), "10/9 10/10 10A/1 110/1 20/1 9/1");
    result.first();
    EXPECT_EQ(result.field(1).text(), u"Martelo"_s);
}

TEST_F(MovementSearchTest, CodeFindsTheProductWherePartOfTheCodeFindsEveryContainingCode) {
    searchMovements(result, u"Codigo do Produto"_s, u"10"_s);
    EXPECT_EQ(rows({0, 2}), "10/9 10/10");
    // Equality: wildcards are plain characters here.
    searchMovements(result, u"Codigo do Produto"_s, u"1%"_s);
    EXPECT_EQ(rows({0}), "");
    searchMovements(result, u"Parte do Código"_s, u"10"_s);
    EXPECT_EQ(rows({0, 2}), "10/9 10/10 10A/1 110/1");
    searchMovements(result, u"Parte do Código"_s, u"1_"_s);
    EXPECT_EQ(rows({0}), "10 10 10A 110");
}

TEST_F(MovementSearchTest, GroupAndLocationOrderByTheColumnsTheirPositionsName) {
    // Position 8 is the movement type: every "Acerto" first.
    searchMovements(result, u"Grupo de Estoque"_s, u"Ferr"_s);
    EXPECT_EQ(rows({7, 1, 2}), "Acerto/Martelo/10 Acerto/Prego/1 Acerto/Serrote/1 "
                               "Movimento/Alicate/1 Movimento/Martelo/9 Movimento/Parafuso/1");
    // Position 11 is the stock group, then the description.
    searchMovements(result, u"Localização"_s, u"D"_s);
    EXPECT_EQ(rows({10, 1}), "Ferragens/Prego Ferramentas/Alicate Ferramentas/Serrote");
    searchMovements(result, u"Descrição do Produto"_s, u"e"_s);
    EXPECT_EQ(rows({1, 2}), "Alicate/1 Martelo/9 Martelo/10 Prego/1 Serrote/1");
}

TEST_F(MovementSearchTest, DateMatchesPartOfTheDateAsTheUserWritesIt) {
    searchMovements(result, u"Data Movimentação"_s, u"03/2016"_s);
    EXPECT_EQ(rows({0, 3}), "10A/15/03/2016 110/05/03/2016 9/03/03/2016");
    searchMovements(result, u"Data Movimentação"_s, u"01/04"_s);
    EXPECT_EQ(rows({0, 2}), "10/9");
}

TEST_F(MovementSearchTest, AllCriterionIgnoresTheTextAndSortsByCodeOnly) {
    searchMovements(result, u"(Todos)"_s, u"110"_s);
    EXPECT_EQ(rows({0}), "10 10 10A 110 20 9");
}

// Rows that tie on every term of a search's order come in the order they
// were stored, on every engine, so that a report or an export of a search is
// the same byte for byte on a file and on a server.
TEST_F(MovementSearchTest, TiedRowsComeInTheOrderTheyWereStored) {
    // Products of one description, group and place, stored out of code
    // order; one movement each, numbered 1, stored in yet another order.
    constexpr int kTied = 30; // more than a server sorts by insertion
    QStringList stored[2];
    for (int table = 0; table < 2; ++table) {
        Table t(db, table == 0 ? u"PRO075"_s : u"EST250"_s);
        t.open();
        for (int i = 0; i < kTied; ++i) {
            stored[table] << u"T%1"_s.arg(i * (table == 0 ? 7 : 11) % kTied, 2, 10, QChar(u'0'));
            t.append();
            t.fieldByName(u"CODPRO"_s).setText(stored[table].last());
            for (const auto& [field, text] : {std::pair{"DESPRO", "Igual"},
                                              {"GRUEST", "Iguais"},
                                              {"LOCEST", "ZZ9"},
                                              {"SEQMOV", "1"}})
                if (t.fieldIndex(QLatin1String(field)) >= 0)
                    t.fieldByName(QLatin1String(field)).setText(QLatin1String(text));
            t.post();
        }
    }
    for (const auto& [criterion, text] : {std::pair{u"Descrição do Produto"_s, u"Igual"_s},
                                          {u"Grupo de Estoque"_s, u"Iguais"_s},
                                          {u"Localização"_s, u"ZZ9"_s}}) {
        searchMovements(result, criterion, text);
        EXPECT_EQ(rows({0}), stored[1].join(u' ').toStdString()) << criterion.toStdString();
    }
    searchProducts(result, ProductSearchForm::SearchPage, u"Descrição do Produto"_s, u"Igual"_s);
    EXPECT_EQ(rows({0}), stored[0].join(u' ').toStdString());
}

TEST_F(MovementSearchTest, TheSharedResultHoldsWhatWasLoadedLast) {
    loadAllMovements(result);
    searchProducts(result, ProductSearchForm::SearchPage, u"Codigo do Produto"_s, u"20"_s);
    EXPECT_EQ(result.fieldCount(), 10);
    EXPECT_EQ(rows({0, 1}), "20/Parafuso");
    searchMovements(result, u"Codigo do Produto"_s, u"20"_s);
    EXPECT_EQ(result.fieldCount(), 12);
    EXPECT_EQ(result.paramCount(), 1);
    EXPECT_EQ(rows({0, 2}), "20/1");
    loadAllProducts(result);
    EXPECT_EQ(result.paramCount(), 0);
    EXPECT_EQ(result.recordCount(), 6);
}

TEST_F(MovementSearchTest, ARefusedStatementThrowsAndLeavesTheResultClosed) {
    loadAllMovements(result);
    EXPECT_THROW(loadSearch(result, {{u"select * from NO_SUCH_TABLE"_s}, std::nullopt}), Error);
    EXPECT_FALSE(result.isOpen());
    // The next load works again.
    loadAllMovements(result);
    EXPECT_EQ(result.recordCount(), 6);
}

// --- Inventory search -----------------------------------------------------

class InventorySearchTest : public SearchTest {
protected:
    void SetUp() override {
        addInventories({
            {"9", "10/01/2024", "Filtro pelo Grupo de Estoque: Tintas", "Fechado"},
            {"10", "05/02/2024", "", "Aberto"},
            {"2", "05/02/2024", "Filtro pelo Grupo de Estoque: Ferragens", "Acertos"},
            {"11", "20/03/2023", "Todos os produtos", "Aberto"},
        });
    }
};

TEST_F(InventorySearchTest, EveryCriterionGivesCodeDateSituationAndObservation) {
    EXPECT_EQ(inventorySearchCriteria(), (QStringList{u"(Todos)"_s, u"Inventário"_s, u"Data"_s,
                                                      u"Observação"_s, u"Situação"_s}));
    for (const QString& criterion : inventorySearchCriteria()) {
        searchInventories(result, criterion, u"2"_s);
        ASSERT_EQ(result.fieldCount(), 4) << criterion.toStdString();
        EXPECT_EQ(result.field(0).name(), u"CODINV"_s);
        EXPECT_EQ(result.field(1).name(), u"DATENT"_s);
        EXPECT_EQ(result.field(2).name(), u"SITINV"_s);
        EXPECT_EQ(result.field(3).name(), u"OBSINV"_s);
    }
    // The search text is a part of the value, anywhere in it.
    searchInventories(result, u"Observação"_s, u"estoque: t"_s);
    EXPECT_EQ(rows({0}), "9");
}

TEST_F(InventorySearchTest, CodesSortAsTextAndEachCriterionKeepsItsOrder) {
    searchInventories(result, u"(Todos)"_s, u"zzz"_s);
    EXPECT_EQ(rows({0}), "10 11 2 9");
    EXPECT_EQ(result.fieldCount(), 4);
    searchInventories(result, u"Inventário"_s, u"1"_s);
    EXPECT_EQ(rows({0}), "10 11");
    searchInventories(result, u"Situação"_s, u"Aberto"_s);
    EXPECT_EQ(rows({0}), "10 11");
    searchInventories(result, u"Situação"_s, u"Acert"_s);
    EXPECT_EQ(rows({0, 2}), "2/Acertos");
    // Ordered by situation first, then code.
    searchInventories(result, u"Observação"_s, u"Grupo"_s);
    EXPECT_EQ(rows({0, 2}), "2/Acertos 9/Fechado");
    // By date as a date, then code.
    searchInventories(result, u"Data"_s, u"2024"_s);
    EXPECT_EQ(rows({0}), "9 10 2");
    // An empty text: every inventory whose field has a value.
    searchInventories(result, u"Observação"_s, QString());
    EXPECT_EQ(rows({0}), "11 2 9");
}

} // namespace
