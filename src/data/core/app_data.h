#pragma once

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"

#include <QString>
#include <memory>

namespace orvela {

/// The connection and every table and query object of the program, named as
/// the rest of the code refers to them: the owner of the data objects, below
/// every area. Constructing it connects to the file and opens what is open at
/// start; no widgets here. The areas' services take its Database and the
/// objects they work on, never the whole of it.
class AppData {
public:
    /// Works on `db`, made at start-up with whichever engine the
    /// workstation is set up for.
    explicit AppData(std::unique_ptr<Database> db);
    /// The SQLite file at `databasePath` (defined with the engine, in data/sqlite).
    explicit AppData(const QString& databasePath, const Regional& regional = Regional::system());
    ~AppData();
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;

    Database& db() { return *m_db; }
    const Regional& regional() const { return m_db->regional(); }

private:
    std::unique_ptr<Database> m_db; // declared first: destroyed after the objects below

public:
    Table ADOTable_Emp001;
    Table ADOTable_GRU075;
    Table ADOTable_PRO075;
    Table ADOTable_EST250;
    Table ADOTable_EST200;
    Table ADOTable_EST260;
    Table ADOTable_EST262;
    Table ADOTable_EST265;
    Query ADOQuery_PES_PRO;    ///< shared result of four grids: "select * from EST200"
    Query ADOQuery_Pes_EST250; ///< previous movement look-up: "select * from EST250", closed
    Query ADOQuery_PES_INV;    ///< "select * from EST260"
    Query ADOQuery_PES_EST262; ///< "select * from EST262"
    Query ADOQuery_EST265;     ///< "select * from EST265", read-only
};

} // namespace orvela
