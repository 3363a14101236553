// At a glance: the menu's stock alert count, the chart of the busiest
// product and the shelf labels of every product, at full scale, offscreen.

#include "plain_sqlite.h"
#include "suite.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "queries/core/product_history.h"
#include "queries/core/product_search.h"
#include "queries/core/shelf_labels.h"
#include "queries/core/stock_alerts.h"
#include "queries/ui/product_chart_dialog.h"
#include "queries/ui/shelf_label_sheet.h"

#include <QApplication>

#include <malloc.h>

namespace fs = std::filesystem;

namespace orvela::bench {

namespace {} // namespace

std::vector<Row> glanceRows(const Context& context, int argc, char** argv) {
    // Must be set before QApplication is constructed, since Qt chooses its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path file = workingCopy(context, "work-glance.mdb");
    const QString path = QString::fromStdString(file.string());
    orvela::Database db(path, orvela::Regional::brazilian());
    std::vector<Row> rows;

    // The baseline applies the same rule in plain SQL, with a missing stock or minimum read as 0.
    const std::string countSql = "select count(*) from PRO075 where coalesce(ESTATU, 0) < "
                                 "coalesce(ESTMIN, 0)";
    Row count = timedRow("stock alerts: count below the minimum", 50);
    qsizetype alerts = 0;
    timeRuns(count, context.runs, [&] { alerts = orvela::countStockAlerts(db); });
    {
        Plain plain(file.string());
        std::vector<Times> samples;
        for (int i = 0; i < context.runs; ++i) {
            const Stopwatch watch;
            // The statement is prepared inside the stopwatch, so the baseline includes its
            // preparation.
            Stmt s(plain, countSql);
            s.readRows(-1);
            samples.push_back(watch.elapsed());
        }
        // Compared with the program's count by median wall time.
        count.baselineMs = median(samples).wallMs;
    }
    count.note = std::to_string(alerts) + " of " + std::to_string(context.scale.products) +
                 " products, over the partial index";
    rows.push_back(count);

    Row list = timedRow("stock alerts: the list, first screen", 200);
    timeRuns(list, context.runs, [&] {
        orvela::Query q(db);
        orvela::loadStockAlerts(q);
        // Reads column 1 of the first kScreenRows rows, which is what the first screen shows.
        for (qsizetype r = 0; r < kScreenRows; ++r)
            q.textAt(r, 1);
    });
    rows.push_back(list);

    Row chart = timedRow("chart of the busy product (" +
                             std::to_string(context.scale.busyMovements) + " movements)",
                         500);
    chart.maxMb = 100;
    qsizetype shown = 0;
    timeRuns(chart, context.runs, [&] {
        orvela::ProductChartDialog dialog(db, kBusyProduct, QStringLiteral("Produto movimentado"));
        dialog.show();
        // Events are processed after show and again after repaint, so the drawing falls inside the
        // timed run.
        QApplication::processEvents();
        dialog.repaint();
        QApplication::processEvents();
        shown = dialog.series().balance.size();
    });
    // The history is read once more on its own, so the note can split the chart's time between
    // reading and drawing.
    Times read;
    {
        const Stopwatch watch;
        const auto history = orvela::readProductHistory(db, kBusyProduct);
        read = watch.elapsed();
    }
    char split[96];
    std::snprintf(split, sizeof split, "reading the history alone %.0f ms (cpu %.0f ms); ",
                  read.wallMs, read.cpuMs);
    chart.note = split + std::to_string(shown) + " points drawn; memory is the whole process";
    rows.push_back(chart);

    Row labels = timedRow("shelf labels: every product to ETIQUETAS.PDF", 30000);
    double pdfMb = 0;
    // A single run, because of the 30-second limit per run.
    timeRuns(labels, 1, [&] {
        orvela::Query result(db);
        orvela::loadAllProducts(result);
        const std::vector<orvela::ShelfLabel> all = orvela::shelfLabels(result);
        // Closed once the labels are built, so only the vector is held while the PDF is written.
        result.close();
        const fs::path pdf = context.dir / "work-ETIQUETAS.PDF";
        orvela::writeShelfLabels(all, QString::fromStdString(pdf.string()),
                                 [](qsizetype, qsizetype) {
                                     // Pumps events on each progress call and always returns true.
                                     QApplication::processEvents();
                                     return true;
                                 });
        // Size in MiB; the note truncates it to whole megabytes.
        pdfMb = double(fs::file_size(pdf)) / (1024.0 * 1024.0);
    });
    labels.note = "one run; PDF of " + std::to_string(int(pdfMb)) + " MB";
    rows.push_back(labels);
    return rows;
}

} // namespace orvela::bench
