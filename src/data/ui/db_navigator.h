#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace orvela {
namespace detail {
class FocusScope;
}

class DataSource;
class DataSet;

/// A bar of ten buttons acting on a data source: move, insert, delete (asks
/// first), edit, post, cancel, refresh. The buttons are a view of the data
/// set's state and position, refreshed on its signals. Clicking a button
/// gives the bar the focus before the button's action runs, so that the box
/// being left hands over its text (and runs its exit handler) first; when
/// that shows an error, the button's action does not run. From the keyboard,
/// Left and Right go along the buttons and Space runs one.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum class Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    Q_ENUM(Button)

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }

    /// Shows these buttons, in the bar's fixed order; hides the others.
    void setVisibleButtons(const QList<Button>& buttons);
    QList<Button> visibleButtons() const;

    /// Whether Delete asks "Excluir o registro?" first (default true).
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmDelete() const { return m_confirmDelete; }

    /// A check run before Post (and postRecord()); false stops the post, the
    /// check having told the user why. None by default.
    void setPostCheck(std::function<bool()> check) { m_postCheck = std::move(check); }
    /// Posts the record being edited after the post check, showing what
    /// fails; true when it was posted (or nothing was being edited).
    bool postRecord();

    QToolButton* button(Button which) const;
    /// Runs a button as a click would (focus first). A hidden or disabled
    /// button does nothing. True when its action ran and was not refused.
    bool click(Button which);

    /// Reads the enabled state of the buttons again.
    void updateButtons();

signals:
    /// After the button's own action ran (not when it failed or was refused;
    /// a delete answered No counts as done).
    void buttonClicked(orvela::DBNavigator::Button button);
    /// The focus entered the bar.
    void entered();
    /// The focus left the bar.
    void exited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DataSet* dataSet() const;
    bool takeFocus(QToolButton* target, Qt::FocusReason reason);
    bool run(Button which);
    bool contains(const QWidget* widget) const;

    QList<QToolButton*> m_buttons; // indexed by Button
    QPointer<DataSource> m_source;
    bool m_confirmDelete = true;
    detail::FocusScope* m_focus;
    bool m_pressRefused = false;
    std::function<bool()> m_postCheck;
};

} // namespace orvela
