#include "app/ui/main_window.h"
#include "backup/core/daily_backup.h"
#include "data/common/error_box.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "data/ui/db_grid.h"
#include "window_helpers.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_messages.append(message);
}

/// Reads and accepts every message box that opens while it lives.
class BoxReader {
public:
    BoxReader() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                box->accept();
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

/// The main window on a database of its own in a fresh working directory.
class GridMessages : public WindowTest {
protected:
};

TEST_F(GridMessages, ReturnInAGroupCellWritesItWithoutWarnings) {
    Table& groups = data().ADOTable_GRU075;
    groups.append();
    groups.field(0).setText(u"Ferragens"_s);
    groups.post();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QTest::mouseClick(at<ImageButton>(*window, PageId::Menu, "I_Grupos")->imageLabel(),
                      Qt::LeftButton);
    auto* grid = at<DBGrid>(*window, PageId::Groups, "DBGrid8");
    ASSERT_TRUE(grid->isVisible());
    grid->setFocus();

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // Return ends the cell; the next key comes before anything else runs,
    // as when typing quickly.
    const auto typeCell = [&](const QString& name) {
        QTest::keyClick(grid, name.at(0).toLatin1());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::qWait(50);
    };
    // An existing row typed over, then a new one.
    ASSERT_NO_FATAL_FAILURE(typeCell(u"Tintas"_s));
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(groups.state(), DataSet::State::Insert);
    ASSERT_NO_FATAL_FAILURE(typeCell(u"Vernizes"_s));
    qInstallMessageHandler(previous);

    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(u'\n').toStdString();
    EXPECT_EQ(groups.state(), DataSet::State::Browse);
    QStringList names;
    for (int row = 0; row < grid->rowCountShown(); ++row)
        names << grid->rowModel()->text(row, 0);
    EXPECT_EQ(names, QStringList({u"Tintas"_s, u"Vernizes"_s}));
}

TEST_F(GridMessages, APickedInventoryIsTheOneWithExactlyThatCode) {
    Table& headers = data().ADOTable_EST260;
    for (const QString& code : {u"123"_s, u"12"_s, u"1"_s}) {
        headers.append();
        headers.field(0).setText(code);
        headers.post();
    }
    window->showPage(PageId::Inventory);
    window->page(PageId::Inventory).receivePickedInventory(u"12"_s);
    EXPECT_EQ(headers.field(0).text(), u"12"_s);
    window->page(PageId::Inventory).receivePickedInventory(u"1"_s);
    EXPECT_EQ(headers.field(0).text(), u"1"_s);
    window->page(PageId::Inventory).receivePickedInventory(u"123"_s);
    EXPECT_EQ(headers.field(0).text(), u"123"_s);
}

TEST_F(GridMessages, ADamagedDatabaseNamesTheNewestBackup) {
    const QString db = QDir::current().absoluteFilePath(u"ORVELA.mdb"_s);
    QDir().mkpath(backupFolder(db));
    const QDir folder(backupFolder(db));
    const QString older = folder.filePath(backupFileName(db, QDate(2026, 11, 30)));
    const QString newer = folder.filePath(backupFileName(db, QDate(2026, 12, 1)));
    // Sound copies: only a copy that passes the check is named.
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 11, 30)).path, older);
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 1)).path, newer);
    ASSERT_EQ(newestBackup(db), newer);

    BoxReader boxes;
    EXPECT_FALSE(runGuarded(window.get(),
                            [] { throw Error(u"falha ao ler a página 7"_s, ErrorKind::Damaged); }));
    EXPECT_FALSE(runGuarded(window.get(), [] { throw Error(u"Informe o código."_s); }));
    ASSERT_EQ(boxes.texts.size(), 2);
    // (followed by the offer of the file itself, which here reads whole)
    EXPECT_TRUE(
        boxes.texts[0].startsWith(damagedDatabaseMessage(db, u"falha ao ler a página 7"_s)));
    EXPECT_TRUE(boxes.texts[0].contains(QFileInfo(newer).fileName()));
    EXPECT_FALSE(boxes.texts[0].contains(QFileInfo(older).fileName()));
    // Other errors read as they were raised.
    EXPECT_EQ(boxes.texts[1], u"Informe o código."_s);
}

} // namespace
