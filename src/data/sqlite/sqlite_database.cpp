// A Database or AppData opened on a path is a SQLite file: the two
// constructors that take one live with the file engine, so the engine-neutral
// layer links no engine and only what links this target can call them.

#include "data/core/app_data.h"
#include "data/core/database.h"
#include "data/sqlite/sqlite_factory.h"

namespace orvela {

Database::Database(const QString& path, const Regional& regional)
    : Database(detail::createSqliteEngine(path, regional), path, regional) {}

AppData::AppData(const QString& databasePath, const Regional& regional)
    : AppData(std::make_unique<Database>(databasePath, regional)) {}

} // namespace orvela
