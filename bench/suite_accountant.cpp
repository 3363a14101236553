// Rows of the accountant's inventory: the stock position at a date over
// every product, and the inventory book with the fiscal files built on it.

#include "plain_sqlite.h"
#include "suite.h"

#include "data/core/database.h"
#include "reports/core/bloco_h.h"
#include "reports/core/inventory_book.h"
#include "reports/core/line_list.h"
#include "reports/core/stock_position.h"

#include <QDate>
#include <QString>

#include <algorithm>

namespace orvela::bench {

namespace {

/// Halfway through the generated history, so that the date cuts every
/// busy product's movements.
const QDate kPositionDate(2022, 12, 31);

} // namespace

std::vector<Row> accountantRows(const Context& context) {
    const std::string path = context.database.string();
    const QString dir = QString::fromStdString(context.dir.string());
    const int runs = std::min(context.runs, 3);
    orvela::Database db(QString::fromStdString(path), orvela::Regional::brazilian());
    std::vector<Row> rows;

    Row position = timedRow("stock position at a date (every product)", 3000);
    std::size_t products = 0;
    double positive = 0;
    resetPeakMemory();
    std::vector<Times> samples;
    for (int i = 0; i < runs; ++i) {
        const Stopwatch watch;
        const auto result = orvela::stockPositionAt(db, kPositionDate);
        samples.push_back(watch.elapsed());
        products = result.size();
        positive = 0;
        for (const auto& p : result)
            positive += p.quantity > 0 ? 1 : 0;
    }
    {
        const Times m = median(samples);
        position.runs = runs;
        position.wallMs = m.wallMs;
        position.cpuMs = m.cpuMs;
        position.peakMb = residentMemory().peakMb;
    }
    {
        Plain p(path);
        std::vector<Times> base;
        for (int i = 0; i < runs; ++i) {
            const Stopwatch watch;
            p.exec("BEGIN");
            // The products, then every movement in key order: what the
            // walk by date reads.
            Stmt products(p, "select CODPRO, DESPRO, GRUEST, UNIPRO from PRO075 "
                             "order by GRUEST, CODPRO");
            products.readRows(-1);
            Stmt s(p, "select CODPRO, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV from EST250 "
                      "order by CODPRO, SEQMOV");
            s.readRows(-1);
            p.exec("COMMIT");
            base.push_back(watch.elapsed());
        }
        position.baselineMs = median(base).wallMs;
    }
    position.note = std::to_string(products) + " products, " + std::to_string(long(positive)) +
                    " with stock on " + kPositionDate.toString(Qt::ISODate).toStdString();
    rows.push_back(position);

    Row files = timedRow("inventory book and block H files at a date", 6000);
    resetPeakMemory();
    samples.clear();
    long long lines = 0;
    for (int i = 0; i < runs; ++i) {
        const Stopwatch watch;
        {
            // The page writes the book and the files on separate clicks.
            const orvela::InventoryBook book = orvela::inventoryBook(db, kPositionDate);
            orvela::saveLines(book.doc.lines(),
                              orvela::reportPath(dir, QLatin1String(orvela::kHtmlReportFileName)));
            lines = book.doc.lines().size();
        }
        const orvela::FiscalInventory fiscal = orvela::fiscalInventory(
            orvela::stockPositionAt(db, kPositionDate), kPositionDate, QStringLiteral("01"));
        orvela::writeFiscalInventory(fiscal, kPositionDate, dir);
        samples.push_back(watch.elapsed());
        lines += fiscal.blockH.size() + fiscal.block0.size();
    }
    {
        const Times m = median(samples);
        files.runs = runs;
        files.wallMs = m.wallMs;
        files.cpuMs = m.cpuMs;
        files.peakMb = residentMemory().peakMb;
    }
    files.note = std::to_string(lines) + " lines written (book, block H, block 0)";
    rows.push_back(files);
    return rows;
}

} // namespace orvela::bench
