#include "data/ui/row_model.h"

#include "data/core/database.h"
#include "data/core/dataset.h"
#include "data/core/value_text.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace orvela {

namespace {

/// Rows read each time a view scrolls past those shown.
constexpr qsizetype kFetchRows = 256;

int shownCount(qsizetype rows) {
    return int(std::min<qsizetype>(rows, INT_MAX - 1));
}

} // namespace

RowModel::RowModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void RowModel::setDataSet(DataSet* dataSet) {
    if (m_dataSet == dataSet)
        return;
    m_dataSet = dataSet;
    reload();
}

void RowModel::reload() {
    beginResetModel();
    m_names.clear();
    m_numeric.clear();
    m_rows = 0;
    m_insertRow = false;
    m_marked = -1;
    DataSet* ds = m_dataSet;
    if (ds && ds->isOpen()) {
        for (const FieldDef& f : ds->fieldDefs()) {
            m_names.append(f.name);
            m_numeric.append(f.type == FieldType::Number || f.type == FieldType::Integer);
        }
        // Only what the data set has read already: counting a large result
        // would read every key of it.
        m_rows = shownCount(ds->fetchedCount());
        m_insertRow = ds->state() == DataSet::State::Insert;
    }
    followLayout();
    endResetModel();
    emit columnsChanged();
}

void RowModel::showKnownRows() {
    DataSet* ds = m_dataSet;
    if (!ds || !ds->isOpen() || m_names.isEmpty())
        return;
    const int known = shownCount(ds->fetchedCount());
    if (known <= m_rows)
        return;
    // New rows come before the record being inserted, which stays last.
    beginInsertRows({}, m_rows, known - 1);
    m_rows = known;
    endInsertRows();
}

void RowModel::showRow(int row) {
    DataSet* ds = m_dataSet;
    if (!ds || !ds->isOpen())
        return;
    try {
        if (row >= ds->fetchedCount() && ds->canFetchMore())
            ds->fetchMore(row + 1 - ds->fetchedCount());
    } catch (const std::exception&) {
        // What was read so far is still shown.
    }
    showKnownRows();
}

void RowModel::showAll() {
    DataSet* ds = m_dataSet;
    if (!ds || !ds->isOpen())
        return;
    try {
        ds->recordCount();
    } catch (const std::exception&) {
    }
    showKnownRows();
}

bool RowModel::canFetchMore(const QModelIndex& parent) const {
    DataSet* ds = m_dataSet;
    if (parent.isValid() || !ds || !ds->isOpen() || m_names.isEmpty())
        return false;
    return ds->fetchedCount() > m_rows || ds->canFetchMore();
}

void RowModel::fetchMore(const QModelIndex& parent) {
    DataSet* ds = m_dataSet;
    if (parent.isValid() || !ds || !ds->isOpen())
        return;
    try {
        if (ds->fetchedCount() <= m_rows && ds->canFetchMore())
            ds->fetchMore(kFetchRows);
    } catch (const std::exception&) {
        // A read that fails leaves the rows shown as they were.
    }
    showKnownRows();
}

void RowModel::followLayout() {
    if (m_names.isEmpty() || m_positionalLayout == m_names)
        return;
    // Titles set while closed hold for the first layout opened; titles of
    // another layout do not.
    if (!m_positionalLayout.isEmpty())
        m_positional.clear();
    m_positionalLayout = m_names;
}

std::optional<RowModel::Setting> RowModel::settingFor(int column) const {
    const QString name = m_names.value(column);
    for (const GridColumn& c : m_named) {
        if (!name.isEmpty() && c.field.compare(name, Qt::CaseInsensitive) == 0)
            return Setting{c.title, c.width, c.decimals};
    }
    const auto it = m_positional.constFind(column);
    if (it == m_positional.constEnd())
        return std::nullopt;
    return *it;
}

QString RowModel::title(int column) const {
    const std::optional<Setting> setting = settingFor(column);
    if (setting && !setting->title.isEmpty())
        return setting->title;
    return m_names.value(column);
}

int RowModel::width(int column) const {
    const std::optional<Setting> setting = settingFor(column);
    return setting ? setting->width : 0;
}

bool RowModel::isHidden(int column) const {
    if (!m_hideUnnamed || column < 0 || column >= m_names.size())
        return false;
    for (const GridColumn& c : m_named)
        if (c.field.compare(m_names[column], Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString RowModel::text(int row, int column) const {
    DataSet* ds = m_dataSet;
    if (!ds || !ds->isOpen() || column < 0 || column >= m_names.size())
        return {};
    try {
        if (isInsertRow(row))
            return ds->field(column).text();
        if (row < 0 || row >= m_rows)
            return {};
        return ds->textAt(row, column);
    } catch (const std::exception&) {
        return {};
    }
}

void RowModel::setColumn(int position, const QString& title, int width) {
    followLayout();
    m_positional[position] = {title, width, -1};
    if (!m_names.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit columnsChanged();
}

void RowModel::setColumns(const QList<GridColumn>& columns, bool hideUnnamed) {
    followLayout();
    m_named.clear();
    m_hideUnnamed = hideUnnamed;
    int position = 0;
    for (const GridColumn& column : columns) {
        if (column.field.isEmpty())
            m_positional[position] = {column.title, column.width, column.decimals};
        else
            m_named.append(column);
        ++position;
    }
    if (!m_names.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit columnsChanged();
}

void RowModel::clearColumns() {
    m_positional.clear();
    m_positionalLayout.clear();
    m_named.clear();
    m_hideUnnamed = false;
    if (!m_names.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit columnsChanged();
}

void RowModel::rowChanged(int row, int column) {
    if (row < 0 || row >= rowCount() || m_names.isEmpty())
        return;
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? columnCount() - 1 : column;
    emit dataChanged(index(row, first), index(row, last));
}

void RowModel::markCurrent(int row) {
    const int old = m_marked;
    m_marked = row;
    for (int r : {old, row}) {
        if (r >= 0 && r < rowCount())
            emit headerDataChanged(Qt::Vertical, r, r);
    }
}

int RowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows + (m_insertRow ? 1 : 0);
}

int RowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return m_numeric.value(index.column()) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                               : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    DataSet* ds = m_dataSet;
    if (!ds || !ds->isOpen())
        return {};
    const QString stored = text(index.row(), index.column());
    if (role == Qt::DisplayRole && !stored.isEmpty()) {
        const std::optional<Setting> setting = settingFor(index.column());
        double value = 0;
        const Regional& regional = ds->database().regional();
        if (setting && setting->decimals >= 0 && tryParseNumber(stored, regional, &value))
            return formatFixed(value, setting->decimals, regional);
    }
    return stored;
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return title(section);
    if (section != m_marked)
        return QString();
    DataSet* ds = m_dataSet;
    const auto state = ds ? ds->state() : DataSet::State::Inactive;
    return state == DataSet::State::Insert ? QStringLiteral("*")
           : state == DataSet::State::Edit ? QStringLiteral("I")
                                           : QStringLiteral("▶");
}

Qt::ItemFlags RowModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && canEdit && canEdit())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !writeCell)
        return false;
    return writeCell(index.row(), index.column(), value.toString());
}

} // namespace orvela
