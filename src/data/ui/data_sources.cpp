#include "data/ui/data_sources.h"

#include "data/core/app_data.h"
#include "data/ui/data_source.h"

namespace orvela {

namespace {
DataSource* makeSource(DataSet& dataSet, const char* objectName, QObject* parent) {
    auto* source = new DataSource(&dataSet, parent);
    source->setObjectName(QLatin1String(objectName));
    return source;
}
} // namespace

DataSources::DataSources(AppData& d, QObject* parent)
    : QObject(parent)
    , DataSource_Emp001(makeSource(d.ADOTable_Emp001, "DataSource_Emp001", this))
    , DataSource_GRU075(makeSource(d.ADOTable_GRU075, "DataSource_GRU075", this))
    , DataSource_PRO075(makeSource(d.ADOTable_PRO075, "DataSource_PRO075", this))
    , DataSource_EST250(makeSource(d.ADOTable_EST250, "DataSource_EST250", this))
    , DataSource_EST200(makeSource(d.ADOTable_EST200, "DataSource_EST200", this))
    , DataSource_EST260(makeSource(d.ADOTable_EST260, "DataSource_EST260", this))
    , DataSource_EST262(makeSource(d.ADOTable_EST262, "DataSource_EST262", this))
    , DataSource_EST265(makeSource(d.ADOTable_EST265, "DataSource_EST265", this))
    , DataSource_PES_PRO(makeSource(d.ADOQuery_PES_PRO, "DataSource_PES_PRO", this))
    , DataSource_PES_EST250(makeSource(d.ADOQuery_Pes_EST250, "DataSource_PES_EST250", this))
    , DataSource_PES_INV(makeSource(d.ADOQuery_PES_INV, "DataSource_PES_INV", this))
    , DataSource_PES_EST262(makeSource(d.ADOQuery_PES_EST262, "DataSource_PES_EST262", this))
    , DataSource_PES_EST265(makeSource(d.ADOQuery_EST265, "DataSource_PES_EST265", this)) {
    setObjectName(QStringLiteral("DataSources"));
}

} // namespace orvela
