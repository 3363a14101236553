// The data layer at scale: work on one record of a very large result must not
// read the whole result.

#include "suite.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "widgets/ui/page.h"

#include <chrono>

namespace orvela::bench {

namespace {

/// The pages' exact search, as a picked code runs it.
struct Picker : Page {
    using Page::locateExactly;
};

} // namespace

std::vector<Row> dataLayerRows(const Context& context) {
    const QString file = QString::fromStdString(context.database.string());
    const Regional regional = Regional::brazilian();
    std::vector<Row> rows;

    Row insert = timedRow("start a new record in the whole movement query", 50);
    {
        Database db(file, regional);
        Query movements(db);
        movements.setSql({QStringLiteral("select * from EST250")});
        movements.open();
        timeRuns(insert, context.runs, [&](int) {
            movements.insert();
            movements.cancel();
        });
        insert.note = "rows known: " + std::to_string(movements.fetchedCount());
    }
    rows.push_back(insert);

    Row pick = timedRow("pick a product in the whole product list", 50);
    {
        Database db(file, regional);
        Query products(db);
        products.setSql({QStringLiteral("select * from PRO075 order by 1")});
        products.open();
        const QString code =
            QStringLiteral("P%1").arg(context.scale.products / 2, 6, 10, QChar(u'0'));
        bool found = false;
        timeRuns(pick, context.runs, [&](int) {
            found = Picker::locateExactly(products, QStringLiteral("CODPRO"), code);
        });
        pick.note = (found ? "found " : "not found ") + code.toStdString();
    }
    rows.push_back(pick);
    return rows;
}

} // namespace orvela::bench
