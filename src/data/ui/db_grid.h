#pragma once

#include "data/ui/data_source.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTableView>

namespace orvela {

class DataSet;
class DBGridModel;
namespace detail {
class FocusScope;
}

/// A table view over a data source. Its columns follow the result's fields
/// and are rebuilt when the rows are reset, the data set is replaced or a
/// query is reopened with other columns. Only the rows in view are read
/// (valueAt/textAt); the row count is the data set's recordCount().
///
/// Titles and widths: setColumn(position, title, width) holds for the column
/// layout (the field names) the grid shows when it is called, and is applied
/// again after every reset that brings back the same layout (a search run
/// again). A reopen with other columns drops all settings: the columns then
/// show their field names until the page sets titles again. Settings made
/// while the data set is closed hold for the next layout opened. So a page
/// calls setColumn right after (re)opening its query.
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

signals:
    /// Double-click on a row; the row is then the current record.
    void doubleClicked();
    void entered();
    void exited();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DBGridModel;
    struct ColumnSetting {
        QString title;
        int width = 0;
    };

    DataSet* dataSet() const;
    void reloadRows();
    void followLayout();
    void applyColumns();
    void syncFromDataSet();
    void moveDataSetTo(int row);
    bool writeCell(int row, int column, const QString& text);
    bool canEdit() const;

    DBGridModel* m_model;
    detail::FocusScope* m_focus;
    QPointer<DataSource> m_source;
    QHash<int, ColumnSetting> m_columns;
    QStringList m_columnsLayout; ///< field names the settings hold for; empty: the next one
    bool m_readOnly = true;
    bool m_syncing = false;
};

} // namespace orvela
