#include "test_store.h"

#include "data/core/engine.h"

#include "data/postgres/postgres_factory.h"
#include "support/scratch_server.h"

#include <map>

namespace orvela::teststore {

namespace {

/// The databases this program made, by folder, dropped when it ends.
std::map<QString, std::unique_ptr<testserver::ScratchDatabase>>& made() {
    static std::map<QString, std::unique_ptr<testserver::ScratchDatabase>> databases;
    return databases;
}

} // namespace

bool onServer() {
    return qgetenv("ORVELA_TEST_ENGINE") == "postgresql";
}

QString serverDatabase(const QString& folder) {
    auto& database = made()[folder];
    if (!database)
        database = std::make_unique<testserver::ScratchDatabase>(QStringLiteral("t"));
    return database->connection();
}

std::unique_ptr<Database> openServerStore(const QString& folder, const Regional& regional) {
    const QString connection = serverDatabase(folder);
    return std::make_unique<Database>(detail::createPostgresEngine(connection, regional),
                                      folder + QStringLiteral("/ORVELA.mdb"), regional);
}

std::unique_ptr<Database> openStore(const QString& folder, const Regional& regional) {
    if (onServer())
        return openServerStore(folder, regional);
    return std::make_unique<Database>(folder + QStringLiteral("/ORVELA.mdb"), regional);
}

} // namespace orvela::teststore
