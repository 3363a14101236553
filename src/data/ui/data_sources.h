#pragma once

#include <QObject>

namespace orvela {

class AppData;
class DataSource;

/// One data source per data object of AppData, named as the controls bound
/// to them refer to them. Every page is built on these.
class DataSources : public QObject {
    Q_OBJECT
public:
    /// `data` must outlive the sources.
    explicit DataSources(AppData& data, QObject* parent = nullptr);

    DataSource* const DataSource_Emp001;
    DataSource* const DataSource_GRU075;
    DataSource* const DataSource_PRO075;
    DataSource* const DataSource_EST250;
    DataSource* const DataSource_EST200;
    DataSource* const DataSource_EST260;
    DataSource* const DataSource_EST262;
    DataSource* const DataSource_EST265;
    DataSource* const DataSource_PES_PRO;
    DataSource* const DataSource_PES_EST250;
    DataSource* const DataSource_PES_INV;
    DataSource* const DataSource_PES_EST262;
    DataSource* const DataSource_PES_EST265;
};

} // namespace orvela
