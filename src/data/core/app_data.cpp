#include "data/core/app_data.h"

namespace orvela {

namespace {
void nameObject(DataSet& object, const char* name) {
    object.setObjectName(QLatin1String(name));
}
} // namespace

AppData::AppData(std::unique_ptr<Database> db)
    : m_db(std::move(db))
    , ADOTable_Emp001(*m_db, QStringLiteral("EMP001"))
    , ADOTable_GRU075(*m_db, QStringLiteral("GRU075"))
    , ADOTable_PRO075(*m_db, QStringLiteral("PRO075"))
    , ADOTable_EST250(*m_db, QStringLiteral("EST250"))
    , ADOTable_EST200(*m_db, QStringLiteral("EST200"))
    , ADOTable_EST260(*m_db, QStringLiteral("EST260"))
    , ADOTable_EST262(*m_db, QStringLiteral("EST262"))
    , ADOTable_EST265(*m_db, QStringLiteral("EST265"))
    , ADOQuery_PES_PRO(*m_db)
    , ADOQuery_Pes_EST250(*m_db)
    , ADOQuery_PES_INV(*m_db)
    , ADOQuery_PES_EST262(*m_db)
    , ADOQuery_EST265(*m_db) {
    nameObject(ADOTable_Emp001, "ADOTable_Emp001");
    nameObject(ADOTable_GRU075, "ADOTable_GRU075");
    nameObject(ADOTable_PRO075, "ADOTable_PRO075");
    nameObject(ADOTable_EST250, "ADOTable_EST250");
    nameObject(ADOTable_EST200, "ADOTable_EST200");
    nameObject(ADOTable_EST260, "ADOTable_EST260");
    nameObject(ADOTable_EST262, "ADOTable_EST262");
    nameObject(ADOTable_EST265, "ADOTable_EST265");
    nameObject(ADOQuery_PES_PRO, "ADOQuery_PES_PRO");
    nameObject(ADOQuery_Pes_EST250, "ADOQuery_Pes_EST250");
    nameObject(ADOQuery_PES_INV, "ADOQuery_PES_INV");
    nameObject(ADOQuery_PES_EST262, "ADOQuery_PES_EST262");
    nameObject(ADOQuery_EST265, "ADOQuery_EST265");

    ADOQuery_PES_PRO.setSql({QStringLiteral("select * from EST200")});
    ADOQuery_Pes_EST250.setSql({QStringLiteral("select * from EST250")});
    ADOQuery_PES_INV.setSql({QStringLiteral("select * from EST260")});
    ADOQuery_PES_EST262.setSql({QStringLiteral("select * from EST262")});
    ADOQuery_EST265.setSql({QStringLiteral("select * from EST265")});
    ADOQuery_EST265.setReadOnly(true);

    for (DataSet* open :
         {static_cast<DataSet*>(&ADOTable_Emp001), static_cast<DataSet*>(&ADOTable_GRU075),
          static_cast<DataSet*>(&ADOTable_PRO075), static_cast<DataSet*>(&ADOTable_EST250),
          static_cast<DataSet*>(&ADOTable_EST200), static_cast<DataSet*>(&ADOTable_EST260),
          static_cast<DataSet*>(&ADOTable_EST262), static_cast<DataSet*>(&ADOTable_EST265),
          static_cast<DataSet*>(&ADOQuery_PES_PRO), static_cast<DataSet*>(&ADOQuery_PES_INV),
          static_cast<DataSet*>(&ADOQuery_PES_EST262), static_cast<DataSet*>(&ADOQuery_EST265)})
        open->open();
}

AppData::~AppData() = default;

} // namespace orvela
