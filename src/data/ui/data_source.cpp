#include "data/ui/data_source.h"

namespace orvela {

DataSource::DataSource(QObject* parent)
    : QObject(parent) {}

DataSource::DataSource(DataSet* dataSet, QObject* parent)
    : QObject(parent) {
    setDataSet(dataSet);
}

void DataSource::setDataSet(DataSet* dataSet) {
    if (!detail::repoint(m_dataSet, dataSet, this))
        return;
    if (dataSet) {
        connect(dataSet, &DataSet::stateChanged, this, &DataSource::stateChanged);
        connect(dataSet, &DataSet::recordChanged, this, &DataSource::recordChanged);
        connect(dataSet, &DataSet::fieldChanged, this, &DataSource::fieldChanged);
        connect(dataSet, &DataSet::rowsReset, this, &DataSource::rowsReset);
        connect(dataSet, &QObject::destroyed, this, [this] {
            m_dataSet = nullptr;
            emit dataSetChanged();
        });
    }
    emit dataSetChanged();
}

DataSet::State DataSource::state() const {
    return m_dataSet ? m_dataSet->state() : DataSet::State::Inactive;
}

bool DataSource::isEditing() const {
    return m_dataSet && m_dataSet->isEditing();
}

} // namespace orvela
