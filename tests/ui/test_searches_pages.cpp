#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/ui/db_grid.h"
#include "message_boxes.h"
#include "window_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class SearchPagesTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        fill();
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }

    void fill() {
        Database& db = window->data().db();
        Table products(db, u"PRO075"_s);
        products.open();
        const char* rows[][4] = {{"9", "Prego", "Ferragens", "AD0101"},
                                 {"10", "Martelo", "Ferramentas", "AE0203"},
                                 {"110", "Alicate", "Ferramentas", "BD0101"},
                                 {"10A", "Serrote", "Ferramentas", "AD0305"},
                                 {"20", "Tinta", "Tintas", "CE0101"}};
        for (const auto& r : rows) {
            products.append();
            for (int i = 0; i < 4; ++i)
                products.field(i).setText(QString::fromUtf8(r[i]));
            products.post();
        }
        Table movements(db, u"EST250"_s);
        movements.open();
        const char* moves[][4] = {{"10", "1", "01/03/2016", "Movimento"},
                                  {"10", "2", "02/03/2016", "Acerto"},
                                  {"110", "1", "05/04/2016", "Movimento"},
                                  {"9", "1", "06/04/2016", "Acerto"},
                                  {"20", "1", "07/04/2016", "Acerto"}};
        for (const auto& m : moves) {
            movements.append();
            movements.fieldByName(u"CODPRO"_s).setText(QString::fromUtf8(m[0]));
            movements.fieldByName(u"SEQMOV"_s).setText(QString::fromUtf8(m[1]));
            movements.fieldByName(u"DATMOV"_s).setText(QString::fromUtf8(m[2]));
            movements.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
            movements.fieldByName(u"TIPMOV"_s).setText(QString::fromUtf8(m[3]));
            movements.post();
        }
        Table inventories(db, u"EST260"_s);
        inventories.open();
        const char* headers[][3] = {{"9", "Fechado", "Filtro pelo Grupo de Estoque: Tintas"},
                                    {"10", "Aberto", ""},
                                    {"2", "Acertos", "Todos"}};
        for (const auto& h : headers) {
            inventories.append();
            inventories.fieldByName(u"CODINV"_s).setText(QString::fromUtf8(h[0]));
            inventories.fieldByName(u"SITINV"_s).setText(QString::fromUtf8(h[1]));
            inventories.fieldByName(u"OBSINV"_s).setText(QString::fromUtf8(h[2]));
            inventories.post();
        }
    }

    void click(PageId id, const char* button) {
        QTest::mouseClick(at<ImageButton>(*window, id, button)->imageLabel(), Qt::LeftButton);
    }
    /// Types `text` into `box` key by key, accents included.
    static void typeText(QWidget* box, const QString& text) {
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(box, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), {});
        }
    }
    /// Types the criterion into the "No Campo" box, as a user may, and the text.
    void criteria(PageId id, const char* box, const QString& criterion, const char* edit,
                  const QString& text) {
        auto* combo = at<QComboBox>(*window, id, box);
        combo->setFocus();
        combo->lineEdit()->selectAll();
        typeText(combo, criterion);
        ASSERT_EQ(combo->currentText(), criterion);
        auto* line = at<QLineEdit>(*window, id, edit);
        line->setFocus();
        line->selectAll();
        typeText(line, text);
    }

    /// Column `column` of every row the grid shows, joined by blanks.
    static std::string column(DBGrid* grid, int column) {
        QStringList texts;
        for (int row = 0; row < grid->rowCountShown(); ++row)
            texts << grid->rowModel()->text(row, column);
        return texts.join(u' ').toStdString();
    }
    /// Titles and widths as "title:width", joined by "|".
    /// Empty when every column has the title and at least the width that
    /// `expected` ("title:width|...") gives it; else the columns that do not.
    static std::string narrower(DBGrid* grid, const QString& expected) {
        QStringList bad;
        const QStringList columns = expected.split(u'|');
        for (int c = 0; c < columns.size(); ++c) {
            const qsizetype colon = columns[c].lastIndexOf(u':');
            const int width = grid->horizontalHeader()->sectionSize(c);
            if (grid->columnTitle(c) != columns[c].left(colon) ||
                width < columns[c].mid(colon + 1).toInt())
                bad << u"%1:%2"_s.arg(grid->columnTitle(c)).arg(width);
        }
        return bad.join(u'|').toStdString();
    }
};

TEST_F(SearchPagesTest, ProductSearchListsSearchesAndIgnoresAnUnknownCriterion) {
    click(PageId::Menu, "Image20");
    ASSERT_TRUE(window->page(PageId::ProductSearch).isVisible());
    auto* grid = at<DBGrid>(*window, PageId::ProductSearch, "DBGrid11");
    EXPECT_EQ(column(grid, 0), "10 10A 110 20 9");
    // Every column at least as wide as set, a code column a whole EAN-13.
    EXPECT_GE(grid->horizontalHeader()->sectionSize(0),
              grid->fontMetrics().horizontalAdvance(u"7891234500021"_s));
    EXPECT_EQ(narrower(grid, u"Codigo do Produto:100|Produto:200|Grupo:150|Localização:100|"
                             u"Preço Custo:80|Preço Venda:80|Estoque Minimo:80|Estoque Maximo:80|"
                             u"Saldo Atual:80|UNIPRO:%1"_s.arg(
                                 grid->horizontalHeader()->defaultSectionSize())),
              "");

    criteria(PageId::ProductSearch, "ComboBox1_PESG", u"Codigo do Produto"_s, "Edit1_PESG",
             u"10"_s);
    click(PageId::ProductSearch, "Image7");
    EXPECT_EQ(column(grid, 0), "10 10A 110");
    EXPECT_EQ(grid->columnTitle(8), u"Saldo Atual"_s);

    criteria(PageId::ProductSearch, "ComboBox1_PESG", u"Descrição do Produto"_s, "Edit1_PESG",
             u"t"_s);
    click(PageId::ProductSearch, "Image7");
    EXPECT_EQ(column(grid, 1), "Alicate Martelo Serrote Tinta");

    {
        MessageBoxReader boxes;
        criteria(PageId::ProductSearch, "ComboBox1_PESG", u"Preço"_s, "Edit1_PESG", u"10"_s);
        click(PageId::ProductSearch, "Image7");
        QTest::qWait(50);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    }
    EXPECT_EQ(column(grid, 0), "10 10A 110 20 9");
}

TEST_F(SearchPagesTest, MovementQueryOpensOnEveryMovementAndSearchesByItsCriteria) {
    click(PageId::Menu, "I_Cons");
    ASSERT_TRUE(window->page(PageId::MovementQuery).isVisible());
    auto* grid = at<DBGrid>(*window, PageId::MovementQuery, "DBGrid2");
    EXPECT_EQ(column(grid, 0), "10 10 110 20 9");
    EXPECT_GE(grid->horizontalHeader()->sectionSize(0),
              grid->fontMetrics().horizontalAdvance(u"7891234500021"_s));
    EXPECT_EQ(narrower(grid, u"Cod.Prod.:80|Produto:180|SEQMOV:50|Dat.Mov.:60|Ent/Sai:55|"
                             u"Quantidade:80|Estoque Atual:100|Tipo Mov.:80|Valor Mov.:100|"
                             u"Preço Médio:150|Grupo Estoque:200|Localização:100"_s),
              "");
    // A date is read whole.
    EXPECT_GE(grid->horizontalHeader()->sectionSize(3),
              grid->fontMetrics().horizontalAdvance(u"01/12/2026"_s));

    criteria(PageId::MovementQuery, "ComboBox1", u"Grupo de Estoque"_s, "Edit1", u"Ferr"_s);
    click(PageId::MovementQuery, "Image10");
    // Ordered by movement type first.
    EXPECT_EQ(column(grid, 7), "Acerto Acerto Movimento Movimento");
    EXPECT_EQ(column(grid, 1), "Martelo Prego Alicate Martelo");
    EXPECT_EQ(grid->columnTitle(11), u"Localização"_s);

    criteria(PageId::MovementQuery, "ComboBox1", u"Codigo do Produto"_s, "Edit1", u"10"_s);
    click(PageId::MovementQuery, "Image10");
    EXPECT_EQ(column(grid, 0), "10 10");
    criteria(PageId::MovementQuery, "ComboBox1", u"Parte do Código"_s, "Edit1", u"10"_s);
    click(PageId::MovementQuery, "Image10");
    EXPECT_EQ(column(grid, 0), "10 10 110");
    criteria(PageId::MovementQuery, "ComboBox1", u"Data Movimentação"_s, "Edit1", u"04/2016"_s);
    click(PageId::MovementQuery, "Image10");
    EXPECT_EQ(column(grid, 0), "110 20 9");

    // Back at the menu and in again: every movement, the boxes as they were.
    click(PageId::MovementQuery, "Image_VoltarConsMov");
    click(PageId::Menu, "I_Cons");
    EXPECT_EQ(column(grid, 0), "10 10 110 20 9");
    EXPECT_EQ(at<QComboBox>(*window, PageId::MovementQuery, "ComboBox1")->currentText(),
              u"Data Movimentação"_s);
    EXPECT_EQ(at<QLineEdit>(*window, PageId::MovementQuery, "Edit1")->text(), u"04/2016"_s);
}

TEST_F(SearchPagesTest, InventorySearchKeepsItsLastSearchForTheNextVisit) {
    click(PageId::Menu, "I_Inv");
    click(PageId::Inventory, "Image14");
    ASSERT_TRUE(window->page(PageId::InventorySearch).isVisible());
    auto* grid = at<DBGrid>(*window, PageId::InventorySearch, "DBGrid4");

    criteria(PageId::InventorySearch, "ComboBox2", u"(Todos)"_s, "Edit2", u"zz"_s);
    click(PageId::InventorySearch, "Image15");
    EXPECT_EQ(column(grid, 0), "10 2 9");
    EXPECT_EQ(grid->columnTitle(0), u"Inventário"_s);
    EXPECT_EQ(grid->columnTitle(2), u"Situação"_s);

    criteria(PageId::InventorySearch, "ComboBox2", u"Situação"_s, "Edit2", u"Acert"_s);
    click(PageId::InventorySearch, "Image15");
    EXPECT_EQ(column(grid, 0), "2");

    // Another header appears when the picker is opened again.
    Table& headers = window->data().ADOTable_EST260;
    if (!headers.isOpen())
        headers.open();
    headers.append();
    headers.fieldByName(u"CODINV"_s).setText(u"1"_s);
    headers.fieldByName(u"SITINV"_s).setText(u"Acertos"_s);
    headers.post();
    click(PageId::InventorySearch, "Image13");
    click(PageId::Inventory, "Image14");
    EXPECT_EQ(column(grid, 0), "1 2");

    MessageBoxReader boxes;
    criteria(PageId::InventorySearch, "ComboBox2", u"Código"_s, "Edit2", u"9"_s);
    click(PageId::InventorySearch, "Image15");
    QTest::qWait(50);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    EXPECT_EQ(column(grid, 0), "1 10 2 9");
}

} // namespace
