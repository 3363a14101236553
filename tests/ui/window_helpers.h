#pragma once

// Reaching the main window's pages and controls from a test: controls are
// private to their pages and found by object name, as a user finds them by
// their place on the screen.

#include "app/ui/main_window.h"
#include "data/common/image_button.h"
#include "data/core/app_data.h"
#include "data/core/query.h"
#include "data/ui/data_source.h"
#include "data/ui/db_navigator.h"
#include "widgets/ui/page.h"

#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace orvela::test {

/// The control named `name` under `root`; a test failure when there is none.
template <class T> T* findIn(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        ADD_FAILURE() << "no control " << name << " in " << root->objectName().toStdString();
    return found;
}

/// TabSheet1 to TabSheet13.
inline QWidget* sheet(TFORVELA& window, int number) {
    return &window.page(PageId(number));
}

/// The control named `name` on a page.
template <class T> T* at(TFORVELA& window, PageId id, const char* name) {
    return findIn<T>(&window.page(id), name);
}

/// A page as its own class, to run its handlers.
template <class P> P& pageAs(TFORVELA& window, PageId id) {
    return static_cast<P&>(window.page(id));
}

inline QStackedWidget* pageControl(TFORVELA& window) {
    return findIn<QStackedWidget>(&window, "PageControl1");
}

inline DataSource* sourceNamed(TFORVELA& window, const char* name) {
    return findIn<DataSource>(&window, name);
}

/// Clicks, as a user does, an image button, a labelled panel, or a button of
/// a navigator bar (by its object name).
inline void clickImage(TFORVELA& window, PageId id, const char* name) {
    if (auto* button = at<ImageButton>(window, id, name))
        QTest::mouseClick(button->imageLabel(), Qt::LeftButton);
}
inline void clickPanel(TFORVELA& window, PageId id, const char* name) {
    if (auto* panel = at<PanelButton>(window, id, name))
        QTest::mouseClick(panel, Qt::LeftButton);
}
inline void clickNavigator(TFORVELA& window, PageId id, const char* bar, const char* button) {
    auto* navigator = at<DBNavigator>(window, id, bar);
    auto* b = navigator ? navigator->findChild<QToolButton*>(QLatin1String(button)) : nullptr;
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

/// A test in a working folder of its own, current while the test runs, so a
/// window started there makes its database there.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

/// A test of the main window as TFORVELA() starts it, in its own folder.
class WindowTest : public FolderTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FolderTest::SetUp());
        window = std::make_unique<TFORVELA>();
    }
    void TearDown() override {
        window.reset();
        FolderTest::TearDown();
    }
    /// Shows the window and waits until it takes the keyboard.
    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    AppData& data() { return window->data(); }
    /// What `sql` reads from the window's database: each row's texts joined
    /// by '|', rows by " / ".
    QString stored(const QString& sql) {
        Query q(data().db());
        q.setSql({sql});
        q.open();
        QStringList rows;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int c = 0; c < q.fieldCount(); ++c)
                cells << q.field(c).text();
            rows << cells.join(u'|');
        }
        return rows.join(QStringLiteral(" / "));
    }

    std::unique_ptr<TFORVELA> window;
};

} // namespace orvela::test
