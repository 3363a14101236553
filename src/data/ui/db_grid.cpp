#include "data/ui/db_grid.h"

#include "data/common/error_box.h"
#include "data/common/focus_tracker.h"
#include "data/ui/data_source.h"
#include "data/ui/row_model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace orvela {

namespace {

/// Ends a cell on Return at once. The usual way hands the text over later,
/// from the event loop: a key typed meanwhile (Up, leaving the row) has
/// already written and closed the cell, and the late hand-over then finds
/// an editor the grid no longer has.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QLineEdit*>(object);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                editor->hasAcceptableInput()) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new RowModel(this)) {
    m_model->canEdit = [this] { return canEdit(); };
    m_model->writeCell = [this](int row, int column, const QString& text) {
        return writeCell(row, column, text);
    };
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    connect(m_model, &RowModel::columnsChanged, this, &DBGrid::applyColumns);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    m_focus = new detail::FocusScope(
        this, [this] { emit focusEntered(); }, [this] { emit focusExited(); });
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
    m_model->setDataSet(dataSet());
    m_model->reload();
    syncFromDataSet();
}

void DBGrid::setColumn(int position, const QString& title, int width) {
    m_model->setColumn(position, title, width);
}

void DBGrid::setColumns(const QList<GridColumn>& columns, bool hideUnnamed) {
    m_model->setColumns(columns, hideUnnamed);
}

void DBGrid::clearColumns() {
    m_model->clearColumns();
}

QString DBGrid::columnTitle(int position) const {
    return m_model->title(position);
}

void DBGrid::showColumnAfter(int column, int after) {
    m_shownAfter.append({column, after});
    applyColumns();
}

void DBGrid::applyColumns() {
    QHeaderView* header = horizontalHeader();
    // What a column holds is read whole: its title, a whole EAN-13 in a code
    // column, a whole date in a date column, never less than its set width.
    const QFontMetrics metrics(font());
    const QFontMetrics titleMetrics(header->font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    const int codeWidth = metrics.horizontalAdvance(QStringLiteral("0000000000000")) + margin;
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("00/00/0000")) + margin;
    const QStringList& names = m_model->fieldNames();
    DataSet* ds = dataSet();
    int total = 0;
    int description = -1;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        int width = m_model->width(column);
        if (width <= 0)
            width = header->defaultSectionSize();
        width = std::max(width, titleMetrics.horizontalAdvance(m_model->title(column)) + margin);
        const QString name = names.value(column);
        if (name.compare(QLatin1String("CODPRO"), Qt::CaseInsensitive) == 0)
            width = std::max(width, codeWidth);
        if (name.compare(QLatin1String("DESPRO"), Qt::CaseInsensitive) == 0)
            description = column;
        const int field = ds && ds->isOpen() ? ds->fieldIndex(name) : -1;
        if (field >= 0 && ds->fieldDefs().value(field).type == FieldType::Date)
            width = std::max(width, dateWidth);
        header->resizeSection(column, width);
        setColumnHidden(column, m_model->isHidden(column));
        if (!m_model->isHidden(column))
            total += width;
    }
    // Room to spare on a large window goes to the description.
    const int spare = viewport()->width() - total;
    if (description >= 0 && spare > 0 && !m_model->isHidden(description))
        header->resizeSection(description, header->sectionSize(description) + spare);
    for (const auto& [column, after] : m_shownAfter) {
        if (column >= m_model->columnCount() || after >= m_model->columnCount())
            continue;
        const int to = header->visualIndex(after) +
                       (header->visualIndex(column) > header->visualIndex(after) ? 1 : 0);
        if (header->visualIndex(column) != to)
            header->moveSection(header->visualIndex(column), to);
    }
}

void DBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyColumns();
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
    if (row >= 0 && !m_model->isInsertRow(row))
        m_model->showRow(row);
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
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown) &&
        m_model->canFetchMore({})) {
        // Moving down past the rows listed so far lists more first: the last
        // row listed is not the last record.
        const int page =
            std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
        if (currentIndex().row() + page >= m_model->rowCount())
            m_model->fetchMore({});
    }
    // Enter on a list to choose from picks the row, as a double-click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !canEdit() &&
        currentIndex().isValid()) {
        DataSet* ds = dataSet();
        if (ds && ds->isOpen() && !ds->isEditing() && ds->recNo() != currentIndex().row())
            moveDataSetTo(currentIndex().row());
        ModalGuard guard;
        emit rowDoubleClicked();
        return;
    }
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

QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Ctrl+End goes to the last record, not to the last row read so far.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier))
        m_model->showAll();
    return QTableView::moveCursor(action, modifiers);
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
    emit rowDoubleClicked();
}

} // namespace orvela
