#pragma once

#include "data/ui/data_source.h"
#include "data/ui/row_model.h"

#include <QPointer>
#include <QTableView>

#include <utility>

namespace orvela {

class DataSet;
namespace detail {
class FocusScope;
}

/// A table view over a data source. Its columns follow the result's fields
/// and are rebuilt when the rows are reset, the data set is replaced or a
/// query is reopened with other columns. Only the rows in view are read
/// (valueAt/textAt), and only the rows the data set has read are listed: more
/// as the view scrolls down, all of them on Ctrl+End or when the current
/// record moves to the last one.
///
/// Titles and widths: a list of GridColumn given to setColumns (see RowModel
/// for how long they hold). A page titles a result by position right after
/// (re)opening its query; a table's grid titles by field name once.
///
/// The current row follows the data set's current record both ways.
/// Editable grids (setReadOnly(false), and a data set that can be modified)
/// write a cell through the data set (edit, set the field's text) and post
/// when the current row changes; Insert adds a row, Down on the last row
/// appends one, Ctrl+Delete deletes the row after asking, Escape cancels.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }

    /// The rows as the grid shows them, with its titles.
    RowModel* rowModel() const { return m_model; }

    /// Titles and widths; with `hideUnnamed`, the columns that no entry
    /// names by field are hidden.
    void setColumns(const QList<GridColumn>& columns, bool hideUnnamed = false);
    /// Title and width in pixels (<= 0 keeps the default) of column `position`.
    void setColumn(int position, const QString& title, int width);
    /// Drops all titles and widths set.
    void clearColumns();
    /// The title shown for column `position` (the field name by default).
    QString columnTitle(int position) const;

    /// Read-only by default.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    int columnCountShown() const;
    int rowCountShown() const;
    /// Shows column `column` right after column `after` (positions in the
    /// result), whatever the result's own order; what is exported keeps the
    /// result's order. For a column that must stay on screen.
    void showColumnAfter(int column, int after);

signals:
    /// Double-click on a row, or Enter on a read-only grid; the row is then
    /// the current record.
    void rowDoubleClicked();
    /// The focus came into the grid (or its cell editor) / left it.
    void focusEntered();
    void focusExited();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    /// The description takes what room the other columns leave.
    void resizeEvent(QResizeEvent* event) override;

private:
    DataSet* dataSet() const;
    void reloadRows();
    void applyColumns();
    void syncFromDataSet();
    void moveDataSetTo(int row);
    bool writeCell(int row, int column, const QString& text);
    bool canEdit() const;

    RowModel* m_model;
    detail::FocusScope* m_focus;
    QPointer<DataSource> m_source;
    bool m_readOnly = true;
    bool m_syncing = false;
    QList<std::pair<int, int>> m_shownAfter;
};

} // namespace orvela
