#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "queries/core/inventory_search.h"
#include "queries/core/movement_search.h"
#include "queries/core/product_search.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    Database db{dir.filePath(u"ORVELA.mdb"_s), Regional::brazilian()};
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

TEST_F(SearchTest, ProductStatementsAreTheOnesEachPageRuns) {
    using F = ProductSearchForm;
    EXPECT_EQ(allProductsStatement().lines, QStringList{u"select * from PRO075 order by 1,2"_s});
    EXPECT_FALSE(allProductsStatement().param);

    const SearchStatement code =
        productSearchStatement(F::SearchPage, u"Codigo do Produto"_s, u"10"_s);
    EXPECT_EQ(code.lines,
              (QStringList{u"select * from PRO075"_s, u" where CODPRO LIKE :vPARAM order by 1"_s}));
    EXPECT_EQ(code.param, u"%10%"_s);
    EXPECT_EQ(productSearchStatement(F::SearchPage, u"Descrição do Produto"_s, u"x"_s).lines.at(1),
              u" where DESPRO LIKE :vPARAM order by 2"_s);
    EXPECT_EQ(productSearchStatement(F::SearchPage, u"Grupo de Estoque"_s, u"x"_s).lines.at(1),
              u" where GRUEST LIKE :vPARAM order by 1"_s);
    EXPECT_EQ(productSearchStatement(F::SearchPage, u"Localização"_s, u"x"_s).lines.at(1),
              u" where LOCEST LIKE :vPARAM order by 1"_s);
    const SearchStatement all = productSearchStatement(F::SearchPage, u"(Todos)"_s, u"10"_s);
    EXPECT_EQ(all.lines, (QStringList{u"select * from PRO075"_s, u" order by 1"_s}));
    EXPECT_FALSE(all.param);

    // The selection page: a blank after the table, and the code item with its accent.
    const SearchStatement sel =
        productSearchStatement(F::SelectionPage, u"Código do Produto"_s, u"7"_s);
    EXPECT_EQ(sel.lines, (QStringList{u"select * from PRO075 "_s,
                                      u" where CODPRO LIKE :vPARAM order by 1"_s}));
    EXPECT_EQ(sel.param, u"%7%"_s);
    // Each page knows only its own spelling of the code criterion.
    EXPECT_FALSE(productSearchStatement(F::SelectionPage, u"Codigo do Produto"_s, u"7"_s).param);
    EXPECT_FALSE(productSearchStatement(F::SearchPage, u"Código do Produto"_s, u"7"_s).param);
    EXPECT_EQ(productSearchCriteria(F::SelectionPage),
              (QStringList{u"(Todos)"_s, u"Código do Produto"_s, u"Descrição do Produto"_s,
                           u"Grupo de Estoque"_s, u"Localização"_s}));
    EXPECT_EQ(productSearchCriteria(F::SearchPage).at(1), u"Codigo do Produto"_s);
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

TEST_F(MovementSearchTest, StatementsAreTheOnesThePageRuns) {
    EXPECT_EQ(allMovementsStatement().lines,
              (QStringList{
                  u"select EST250.Codpro, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, QTDMOV, "
                  "EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "_s,
                  u" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO order by 1, 3,4"_s}));
    const SearchStatement code = movementSearchStatement(u"Codigo do Produto"_s, u"10"_s);
    EXPECT_EQ(code.lines,
              (QStringList{u"select EST250.CODPRO, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, QTDMOV, "
                           "EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "_s,
                           u" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO"_s,
                           u" and EST250.CODPRO = :vPARAM order by 1,3"_s}));
    EXPECT_EQ(code.param, u"10"_s);
    const std::pair<const char16_t*, const char16_t*> third[] = {
        {u"Descrição do Produto", u" and PRO075.DESPRO LIKE :vPARAM order by 2,3"},
        {u"Grupo de Estoque", u" and PRO075.GRUEST LIKE :vPARAM order by 8,2,3"},
        {u"Localização", u" and PRO075.LOCEST LIKE :vPARAM order by 11,2,3"},
        {u"Data Movimentação", u" and DATMOV Like :vPARAM order by 1,3"},
        {u"Parte do Código", u" and EST250.CODPRO LIKE :vPARAM order by 1,3"},
    };
    for (const auto& [criterion, line] : third) {
        const SearchStatement s = movementSearchStatement(QString::fromUtf16(criterion), u"x"_s);
        EXPECT_EQ(s.lines.value(2), QString::fromUtf16(line));
        EXPECT_EQ(s.param, u"%x%"_s);
    }
    const SearchStatement all = movementSearchStatement(u"(Todos)"_s, u"x"_s);
    EXPECT_EQ(all.lines.value(2), u" order by 1"_s);
    EXPECT_FALSE(all.param);
    EXPECT_EQ(movementSearchCriteria().size(), 7);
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

TEST_F(InventorySearchTest, StatementsAreTheOnesThePageRuns) {
    const SearchStatement s = inventorySearchStatement(u"Situação"_s, u"Aberto"_s);
    EXPECT_EQ(s.lines, (QStringList{u"select CODINV, DATENT, SITINV, OBSINV from EST260"_s,
                                    u" where SITINV LIKE :vPARAM order by 1,2"_s}));
    EXPECT_EQ(s.param, u"%Aberto%"_s);
    EXPECT_EQ(inventorySearchStatement(u"Inventário"_s, u""_s).lines.at(1),
              u" where CODINV LIKE :vPARAM order by 1,2"_s);
    EXPECT_EQ(inventorySearchStatement(u"Data"_s, u""_s).lines.at(1),
              u" where DATENT LIKE :vPARAM order by 2,1,3"_s);
    EXPECT_EQ(inventorySearchStatement(u"Observação"_s, u""_s).lines.at(1),
              u" where OBSINV LIKE :vPARAM order by 3,1,2"_s);
    const SearchStatement all = inventorySearchStatement(u"(Todos)"_s, u"x"_s);
    EXPECT_EQ(all.lines.at(1), u" order by 1,2"_s);
    EXPECT_FALSE(all.param);
    EXPECT_EQ(inventorySearchCriteria(), (QStringList{u"(Todos)"_s, u"Inventário"_s, u"Data"_s,
                                                      u"Observação"_s, u"Situação"_s}));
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
