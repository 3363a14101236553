#pragma once

#include "data/core/dataset.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace orvela {

/// Links data-aware controls to a table or query: follows its current record
/// and state, and forwards its signals. The data set object can be replaced
/// (dataSetChanged) and may be destroyed before the source.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    explicit DataSource(DataSet* dataSet, QObject* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_dataSet.data(); }

    /// Convenience: the data set's state; Inactive when there is none.
    DataSet::State state() const;
    bool isOpen() const { return state() != DataSet::State::Inactive; }
    bool isEditing() const;

    /// Asked before a change typed into a bound box puts a stored record into
    /// edit state (a new record, or one already being edited, asks nothing);
    /// false refuses the change, the check having told the user why. None by
    /// default.
    void setEditCheck(std::function<bool()> check) { m_editCheck = std::move(check); }
    /// Whether a typed change may start editing the current stored record.
    bool allowsEdit() const { return !m_editCheck || m_editCheck(); }

signals:
    void stateChanged(orvela::DataSet::State state);
    void recordChanged();
    void fieldChanged(int field);
    void rowsReset();
    /// Another data set object (or none) is now linked.
    void dataSetChanged();

private:
    QPointer<DataSet> m_dataSet;
    std::function<bool()> m_editCheck;
};

namespace detail {

/// Points `current` at `target`, dropping the connections `receiver` had to
/// the one before. False when it already pointed there: nothing to do.
template <class T> bool repoint(QPointer<T>& current, T* target, QObject* receiver) {
    if (current == target)
        return false;
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = target;
    return true;
}

} // namespace detail

} // namespace orvela
