#include "data/ui/db_grid.h"

#include "data/ui/data_source.h"
#include "data/ui/error_box.h"
#include "data/ui/focus_tracker.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace orvela {

/// The rows of a data set as a table model. Holds only the column layout and
/// the row count; values are read from the data set when the view asks.
class DBGridModel : public QAbstractTableModel {
public:
    explicit DBGridModel(DBGrid* grid)
        : QAbstractTableModel(grid)
        , m_grid(grid) {}

    void reload() {
        beginResetModel();
        m_names.clear();
        m_numeric.clear();
        m_rows = 0;
        m_insertRow = false;
        m_marked = -1;
        DataSet* ds = m_grid->dataSet();
        if (ds && ds->isOpen()) {
            for (const FieldDef& f : ds->fieldDefs()) {
                m_names.append(f.name);
                m_numeric.append(f.type == FieldType::Number || f.type == FieldType::Integer);
            }
            try {
                m_rows = int(ds->recordCount());
            } catch (const std::exception&) {
                m_rows = 0;
            }
            m_insertRow = ds->state() == DataSet::State::Insert;
        }
        endResetModel();
    }

    const QStringList& names() const { return m_names; }
    bool hasInsertRow() const { return m_insertRow; }
    /// The row of a record being inserted (shown last); -1 when none.
    int insertRow() const { return m_insertRow ? m_rows : -1; }
    bool isInsertRow(int row) const { return m_insertRow && row == m_rows; }

    void rowChanged(int row, int column = -1) {
        if (row < 0 || row >= rowCount() || m_names.isEmpty())
            return;
        const int first = column < 0 ? 0 : column;
        const int last = column < 0 ? columnCount() - 1 : column;
        emit dataChanged(index(row, first), index(row, last));
    }

    /// Moves the record marker of the row header.
    void markCurrent(int row) {
        const int old = m_marked;
        m_marked = row;
        for (int r : {old, row}) {
            if (r >= 0 && r < rowCount())
                emit headerDataChanged(Qt::Vertical, r, r);
        }
    }

    void titlesChanged() {
        if (!m_names.isEmpty())
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows + (m_insertRow ? 1 : 0);
    }

    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_names.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::TextAlignmentRole)
            return m_numeric.value(index.column()) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                   : int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        DataSet* ds = m_grid->dataSet();
        if (!ds || !ds->isOpen())
            return {};
        try {
            if (isInsertRow(index.row()))
                return ds->field(index.column()).text();
            return ds->textAt(index.row(), index.column());
        } catch (const std::exception&) {
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return m_grid->columnTitle(section);
        if (section != m_marked)
            return QString();
        DataSet* ds = m_grid->dataSet();
        const auto state = ds ? ds->state() : DataSet::State::Inactive;
        return state == DataSet::State::Insert ? QStringLiteral("*")
               : state == DataSet::State::Edit ? QStringLiteral("I")
                                               : QStringLiteral("▶");
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && m_grid->canEdit())
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        return m_grid->writeCell(index.row(), index.column(), value.toString());
    }

private:
    DBGrid* m_grid;
    QStringList m_names;
    QList<bool> m_numeric;
    int m_rows = 0;
    bool m_insertRow = false;
    int m_marked = -1;
};

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DBGridModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    m_focus = new detail::FocusScope(
        this, [this] { emit entered(); }, [this] { emit exited(); });
    setReadOnly(true);
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source) {
    if (!detail::repoint(m_source, source, this))
        return;
    if (source) {
        connect(source, &DataSource::rowsReset, this, &DBGrid::reloadRows);
        connect(source, &DataSource::dataSetChanged, this, &DBGrid::reloadRows);
        connect(source, &QObject::destroyed, this, &DBGrid::reloadRows);
        connect(source, &DataSource::stateChanged, this, [this](DataSet::State state) {
            if (m_model->hasInsertRow() != (state == DataSet::State::Insert)) {
                reloadRows();
                return;
            }
            syncFromDataSet();
        });
        connect(source, &DataSource::recordChanged, this, &DBGrid::syncFromDataSet);
        connect(source, &DataSource::fieldChanged, this, [this](int field) {
            if (DataSet* ds = dataSet())
                m_model->rowChanged(ds->state() == DataSet::State::Insert ? m_model->insertRow()
                                                                          : int(ds->recNo()),
                                    field);
        });
    }
    reloadRows();
}

DataSet* DBGrid::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DBGrid::reloadRows() {
    m_model->reload();
    followLayout();
    applyColumns();
    syncFromDataSet();
}

void DBGrid::followLayout() {
    const QStringList& names = m_model->names();
    if (names.isEmpty() || m_columnsLayout == names)
        return;
    // Settings made while closed hold for the first layout opened; settings
    // of another layout do not.
    if (!m_columnsLayout.isEmpty())
        m_columns.clear();
    m_columnsLayout = names;
}

void DBGrid::setColumn(int position, const QString& title, int width) {
    followLayout();
    m_columns[position] = {title, width};
    m_model->titlesChanged();
    if (width > 0 && position < m_model->columnCount())
        horizontalHeader()->resizeSection(position, width);
}

void DBGrid::clearColumns() {
    m_columns.clear();
    m_columnsLayout.clear();
    m_model->titlesChanged();
    for (int i = 0; i < m_model->columnCount(); ++i)
        horizontalHeader()->resizeSection(i, horizontalHeader()->defaultSectionSize());
}

QString DBGrid::columnTitle(int position) const {
    const auto it = m_columns.constFind(position);
    if (it != m_columns.constEnd() && !it->title.isEmpty())
        return it->title;
    return m_model->names().value(position);
}

void DBGrid::applyColumns() {
    for (auto it = m_columns.constBegin(); it != m_columns.constEnd(); ++it) {
        if (it->width > 0 && it.key() < m_model->columnCount())
            horizontalHeader()->resizeSection(it.key(), it->width);
    }
    m_model->titlesChanged();
}

void DBGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    setSelectionBehavior(readOnly ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setEditTriggers(
        readOnly ? QAbstractItemView::NoEditTriggers
                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

bool DBGrid::canEdit() const {
    DataSet* ds = dataSet();
    return !m_readOnly && ds && ds->isOpen() && ds->canModify();
}

int DBGrid::columnCountShown() const {
    return m_model->columnCount();
}

int DBGrid::rowCountShown() const {
    return m_model->rowCount();
}

void DBGrid::syncFromDataSet() {
    DataSet* ds = dataSet();
    int row = -1;
    if (ds && ds->isOpen())
        row = ds->state() == DataSet::State::Insert ? m_model->insertRow() : int(ds->recNo());
    m_model->markCurrent(row);
    m_model->rowChanged(row);
    QScopedValueRollback<bool> syncing(m_syncing, true);
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        selectionModel()->clear();
        return;
    }
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex index = m_model->index(row, column);
    if (currentIndex() != index)
        setCurrentIndex(index);
    scrollTo(index);
}

void DBGrid::moveDataSetTo(int row) {
    DataSet* ds = dataSet();
    if (!ds || !ds->isOpen() || m_model->isInsertRow(row))
        return;
    if (ds->recNo() == row && ds->state() != DataSet::State::Insert)
        return;
    ModalGuard guard;
    // Moving posts (or drops, when nothing changed) the record being edited.
    runGuarded(this, [&] { ds->moveTo(row); });
    syncFromDataSet();
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    if (previous.isValid() && current.row() == previous.row())
        return;
    DataSet* ds = dataSet();
    const int row = current.row();
    if (ds && ds->isEditing()) {
        // The post that leaving the row makes may reset the rows: not from
        // inside the view's own current-change notification.
        QMetaObject::invokeMethod(
            this, [this, row] { moveDataSetTo(row); }, Qt::QueuedConnection);
        return;
    }
    moveDataSetTo(row);
}

bool DBGrid::writeCell(int row, int column, const QString& text) {
    DataSet* ds = dataSet();
    if (!canEdit())
        return false;
    ModalGuard guard;
    return runGuarded(this, [&] {
        if (!m_model->isInsertRow(row)) {
            if (ds->recNo() != row || ds->state() == DataSet::State::Insert)
                ds->moveTo(row);
            if (!ds->isEditing())
                ds->edit();
        }
        ds->field(column).setText(text);
    });
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    DataSet* ds = dataSet();
    if (canEdit() && state() != QAbstractItemView::EditingState) {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        ModalGuard guard;
        if (event->key() == Qt::Key_Insert && plain) {
            runGuarded(this, [&] { ds->insert(); });
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            if (askYesNo(this, deleteQuestion()))
                runGuarded(this, [&] { ds->remove(); });
            return;
        }
        if (event->key() == Qt::Key_Escape && ds->isEditing()) {
            ds->cancel();
            return;
        }
        const bool onLast = currentIndex().row() == m_model->rowCount() - 1;
        const bool freshInsert = ds->state() == DataSet::State::Insert && !ds->isModified();
        if (event->key() == Qt::Key_Down && plain && onLast && !freshInsert) {
            runGuarded(this, [&] { ds->append(); });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (!index.isValid())
        return;
    DataSet* ds = dataSet();
    if (ds && ds->isOpen() && !ds->isEditing() && ds->recNo() != index.row())
        moveDataSetTo(index.row());
    ModalGuard guard;
    emit doubleClicked();
}

} // namespace orvela
