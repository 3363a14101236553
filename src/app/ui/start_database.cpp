#include "app/ui/start_database.h"

#include "data/core/engine.h"
#include "data/core/schema.h"

namespace orvela {

std::unique_ptr<Database> openStartDatabase(const Regional& regional) {
    const QString file = QString::fromLatin1(kDatabaseFileName);
    return std::make_unique<Database>(detail::createSqliteEngine(file, regional), file, regional);
}

} // namespace orvela
