#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvela {

class DataSet;

/// How a list titles one of its columns. With a field name the title follows
/// that field wherever the result puts it; without one it is column by
/// position. A width <= 0 keeps the default. With `decimals` >= 0 a number
/// is shown with exactly that many decimals (money 2, an average price 4);
/// what is edited and exported stays the stored text.
struct GridColumn {
    QString title;
    int width = 0;
    QString field = {};
    int decimals = -1;
};

/// The rows of a data set as a table model: the one row model of the program,
/// behind every grid, and what the exports of a search result read (titles
/// and texts as the grid shows them). Holds only the column layout, the
/// titles and the rows shown so far; values are read from the data set when
/// asked. A large result is shown as far as the data set has read it, and
/// grows as the view scrolls (canFetchMore/fetchMore) or as the current
/// record moves past it (showRow), so opening never reads every key.
///
/// Titles by position hold for the column layout (the field names) shown
/// when they were set, and come back after every reload that brings the same
/// layout back (a search run again); a layout with other columns drops them.
/// Titles set while nothing is open hold for the next layout opened. Titles
/// by field name hold whatever the layout.
class RowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowModel(QObject* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_dataSet; }
    /// Reads the layout and the rows known so far again.
    void reload();
    /// Shows every row the data set has read, and at least up to `row`.
    void showRow(int row);
    /// Reads the result to its end and shows every row.
    void showAll();

    const QStringList& fieldNames() const { return m_names; }
    /// The title shown for a column: the one set, else the field name.
    QString title(int column) const;
    /// The width set for a column; 0 when none.
    int width(int column) const;
    /// The text of a cell; the record being inserted is the last row.
    QString text(int row, int column) const;
    /// Whether a named title list hides the column.
    bool isHidden(int column) const;

    /// Title of column `position` of the current layout.
    void setColumn(int position, const QString& title, int width);
    /// Titles by position, from column 0; entries with a field name are
    /// matched by name instead and kept for every layout.
    void setColumns(const QList<GridColumn>& columns, bool hideUnnamed = false);
    /// Drops every title set.
    void clearColumns();

    bool hasInsertRow() const { return m_insertRow; }
    /// The row of a record being inserted (shown last); -1 when none.
    int insertRow() const { return m_insertRow ? m_rows : -1; }
    bool isInsertRow(int row) const { return m_insertRow && row == m_rows; }
    /// Tells the views a row (or one cell of it) changed.
    void rowChanged(int row, int column = -1);
    /// Moves the record marker of the row header.
    void markCurrent(int row);

    /// Set by an editable view: whether a cell may be edited now, and how
    /// a cell's new text is written.
    std::function<bool()> canEdit;
    std::function<bool(int row, int column, const QString& text)> writeCell;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    /// Titles, widths or hidden columns changed.
    void columnsChanged();

private:
    struct Setting {
        QString title;
        int width = 0;
        int decimals = -1;
    };
    std::optional<Setting> settingFor(int column) const;
    void followLayout();
    /// Adds the rows the data set has read beyond those shown.
    void showKnownRows();

    QPointer<DataSet> m_dataSet;
    QStringList m_names;
    QList<bool> m_numeric;
    int m_rows = 0; ///< rows shown, without the record being inserted
    bool m_insertRow = false;
    int m_marked = -1;
    QHash<int, Setting> m_positional;
    QStringList m_positionalLayout; ///< field names the positional titles hold for
    QList<GridColumn> m_named;
    bool m_hideUnnamed = false;
};

} // namespace orvela
