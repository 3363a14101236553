#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "data/ui/data_source.h"
#include "data/ui/db_grid.h"
#include "data/ui/row_model.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

constexpr int kProducts = 250;
constexpr int kGroups = 200;
constexpr qsizetype kRows = qsizetype(kProducts) * kGroups; // 50,000

/// A large result from few stored rows: every product with every group.
class LargeGrid : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database db{dir.filePath(QStringLiteral("ORVELA.mdb")), Regional::brazilian()};
    Query query{db};
    DataSource source{&query};
    DBGrid grid;

    void SetUp() override {
        Table products(db, "PRO075");
        Table groups(db, "GRU075");
        products.open();
        groups.open();
        {
            Database::Transaction tx(db);
            for (int p = 0; p < kProducts; ++p) {
                products.insert();
                products.fieldByName("CODPRO").setText(
                    QStringLiteral("P%1").arg(p, 4, 10, QChar(u'0')));
                products.post();
            }
            for (int g = 0; g < kGroups; ++g) {
                groups.insert();
                groups.field(0).setText(QStringLiteral("G%1").arg(g, 4, 10, QChar(u'0')));
                groups.post();
            }
            tx.commit();
        }
        query.setSql({"select PRO075.CODPRO, GRU075.GRUEST from PRO075, GRU075 order by 1, 2"});
        query.open();
        grid.resize(400, 300);
        grid.setDataSource(&source);
        grid.show();
        QApplication::processEvents();
    }

    QString lastCode() const {
        return QStringLiteral("P%1|G%2")
            .arg(kProducts - 1, 4, 10, QChar(u'0'))
            .arg(kGroups - 1, 4, 10, QChar(u'0'));
    }
    QString rowText(int row) const {
        return grid.rowModel()->text(row, 0) + u'|' + grid.rowModel()->text(row, 1);
    }
};

TEST_F(LargeGrid, ShowsTheFirstScreenWithoutReadingEveryRowAndGrowsAsItScrolls) {
    EXPECT_LT(query.fetchedCount(), kRows);
    const int shown = grid.rowCountShown();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, kRows);
    EXPECT_EQ(rowText(0), QStringLiteral("P0000|G0000"));

    // Scrolling to the bottom of what is listed lists more.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(grid.rowCountShown(), shown);
    EXPECT_LT(query.fetchedCount(), kRows);

    // Opening again starts small again.
    query.close();
    query.open();
    QApplication::processEvents();
    EXPECT_LT(grid.rowCountShown(), kRows);
}

TEST_F(LargeGrid, TheLastRecordIsReachedAndShown) {
    query.last();
    QApplication::processEvents();
    EXPECT_EQ(grid.rowCountShown(), kRows);
    EXPECT_EQ(grid.currentIndex().row(), kRows - 1);
    EXPECT_EQ(rowText(kRows - 1), lastCode());

    query.first();
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // A record past the rows listed, reached by moving the data set.
    query.close();
    query.open();
    const int shown = grid.rowCountShown();
    ASSERT_LT(shown, kRows);
    ASSERT_TRUE(query.moveTo(shown + 10));
    EXPECT_EQ(grid.currentIndex().row(), shown + 10);
    EXPECT_GT(grid.rowCountShown(), shown + 10);
}

TEST_F(LargeGrid, DownFromTheLastRowListedGoesOn) {
    const int shown = grid.rowCountShown();
    ASSERT_LT(shown, kRows);
    ASSERT_TRUE(query.moveTo(shown - 1));
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(query.recNo(), shown);
    EXPECT_EQ(grid.currentIndex().row(), shown);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_GT(query.recNo(), shown);
}

TEST_F(LargeGrid, CtrlEndGoesToTheLastRecord) {
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query.recNo(), kRows - 1);
    EXPECT_EQ(grid.currentIndex().row(), kRows - 1);
    EXPECT_EQ(query.field(0).text() + u'|' + query.field(1).text(), lastCode());
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(query.recNo(), 0);
}

} // namespace
