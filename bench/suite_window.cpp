// The window at scale, offscreen: starting it on the large file, and opening
// each menu page through its button's handler until its first screen is
// painted, with the resident memory while the page is open.

#include "plain_sqlite.h"
#include "suite.h"

#include "app/ui/main_window.h"
#include "app/ui/navigation.h"
#include "data/core/app_data.h"
#include "queries/core/movement_search.h"
#include "queries/core/product_search.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <malloc.h>

#include <memory>

namespace fs = std::filesystem;

namespace orvela::bench {

namespace {

struct PageOpening {
    const char* name;
    void (orvela::MenuPage::*handler)();
    std::string statement; ///< the page's main statement, for the baseline
};

/// Back on the menu, with the memory the closed page freed given back to the
/// system, so that a page's figure is what it holds and not what the
/// allocator kept from the page before.
void backToMenu(orvela::TFORVELA& window) {
    window.Image5Click();
    QApplication::processEvents();
    malloc_trim(0);
}

void settle(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
}

} // namespace

std::vector<Row> windowRows(const Context& context, int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path file = workingCopy(context, "work-window.mdb");
    const QString path = QString::fromStdString(file.string());
    Plain plain(file.string());
    PlainReader reader;
    reader.firstRows = [&](const std::string& sql, long long limit) {
        plain.exec("BEGIN");
        Stmt s(plain, limit < 0 ? sql : sql + " limit " + std::to_string(limit));
        s.readRows();
        plain.exec("COMMIT");
    };
    return pageTourRows(
        context,
        [&] { return std::make_unique<orvela::AppData>(path, orvela::Regional::brazilian()); },
        reader, "");
}

std::vector<Row> pageTourRows(const Context& context,
                              const std::function<std::unique_ptr<orvela::AppData>()>& open,
                              const PlainReader& plain, const std::string& prefix) {
    std::vector<Row> rows;

    // A box that a page raises would wait for a click forever: note it and
    // close it.
    std::string boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            const auto* message = qobject_cast<QMessageBox*>(box);
            boxes +=
                "box: " + (message ? message->text() : box->windowTitle()).toStdString() + "; ";
            box->reject();
        }
    });
    closer.start(50);

    auto baseline = [&](const std::string& sql, long long limit) {
        if (sql.empty())
            return -1.0;
        std::vector<Times> samples;
        for (int i = 0; i < context.runs; ++i) {
            const Stopwatch watch;
            plain.firstRows(sql, limit);
            samples.push_back(watch.elapsed());
        }
        return median(samples).wallMs;
    };

    Row start = timedRow(prefix + "start the window", 200);
    {
        resetPeakMemory();
        std::vector<Times> samples;
        for (int i = 0; i < context.runs; ++i) {
            const Stopwatch watch;
            orvela::TFORVELA window(open());
            window.show();
            settle(window);
            samples.push_back(watch.elapsed());
        }
        const Times m = median(samples);
        start.runs = context.runs;
        start.wallMs = m.wallMs;
        start.cpuMs = m.cpuMs;
        start.peakMb = residentMemory().peakMb;
        start.baselineMs = baseline("select * from EMP001", kScreenRows);
        start.note = "baseline reads the company record";
    }
    rows.push_back(start);

    const std::vector<PageOpening> pages = {
        {"page company (I_EmpClick)", &orvela::MenuPage::I_EmpClick, "select * from EMP001"},
        {"page groups (I_GruposClick)", &orvela::MenuPage::I_GruposClick,
         "select * from GRU075 order by GRUEST"},
        {"page products (I_ProdutosClick)", &orvela::MenuPage::I_ProdutosClick,
         "select * from PRO075 order by CODPRO"},
        {"page movements (I_MovClick)", &orvela::MenuPage::I_MovClick,
         "select * from EST250 order by CODPRO, SEQMOV"},
        {"page counts (I_ContClick)", &orvela::MenuPage::I_ContClick, "select * from EST265"},
        {"page movement query (I_ConsClick)", &orvela::MenuPage::I_ConsClick,
         orvela::allMovementsStatement().lines.join(QLatin1Char('\n')).toStdString()},
        {"page inventory (I_InvClick)", &orvela::MenuPage::I_InvClick,
         "select * from EST260 order by CODINV"},
        {"page product query (Image20Click)", &orvela::MenuPage::Image20Click,
         orvela::allProductsStatement().lines.join(QLatin1Char('\n')).toStdString()},
        {"page recalculation (Image24Click)", &orvela::MenuPage::Image24Click,
         "select Codpro, SEQMOV, ENTSAI, QTDMOV, ESTATU, VLRMOV, PREMED from EST250 order by 1, "
         "2"},
        {"page reports (Panel_RelClick)", &orvela::MenuPage::Panel_RelClick, ""},
    };

    orvela::TFORVELA window(open());
    window.show();
    settle(window);
    auto* menu = dynamic_cast<orvela::MenuPage*>(&window.page(orvela::PageId::Menu));
    if (!menu)
        throw std::runtime_error("the window has no menu page");
    for (const PageOpening& page : pages) {
        Row row = timedRow(prefix + page.name, 200);
        backToMenu(window);
        resetPeakMemory();
        boxes.clear();
        std::vector<Times> samples;
        for (int i = 0; i < context.runs; ++i) {
            window.Image5Click();
            settle(window);
            const Stopwatch watch;
            (menu->*page.handler)();
            settle(window);
            samples.push_back(watch.elapsed());
        }
        const Times m = median(samples);
        row.runs = context.runs;
        row.wallMs = m.wallMs;
        row.cpuMs = m.cpuMs;
        row.peakMb = residentMemory().peakMb;
        row.baselineMs = baseline(page.statement, kScreenRows);
        char resident[64];
        std::snprintf(resident, sizeof resident, "resident %.0f MB while open",
                      residentMemory().rssMb);
        row.note = resident + (boxes.empty() ? "" : "; " + boxes);
        rows.push_back(row);
    }

    // The navigator's last-row button on the movement query's grid.
    Row last = timedRow(prefix + "movement grid: to its last row", 1000);
    {
        backToMenu(window);
        resetPeakMemory();
        std::vector<Times> samples;
        for (int i = 0; i < context.runs; ++i) {
            window.Image5Click();
            settle(window);
            menu->I_ConsClick();
            settle(window);
            const Stopwatch watch;
            window.data().ADOQuery_PES_PRO.last();
            settle(window);
            samples.push_back(watch.elapsed());
        }
        const Times m = median(samples);
        last.runs = context.runs;
        last.wallMs = m.wallMs;
        last.cpuMs = m.cpuMs;
        last.peakMb = residentMemory().peakMb;
        last.baselineMs = baseline(pages[5].statement, -1);
        last.note = "baseline reads every row";
    }
    rows.push_back(last);
    window.Image5Click();
    closer.stop();
    return rows;
}

} // namespace orvela::bench
