// Rows measured through the services, without a window: opening the tables,
// searching, the movement query, posting and recalculating, the reports.

#include "plain_sqlite.h"
#include "suite.h"

#include "data/core/app_data.h"
#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "movements/core/movement_posting.h"
#include "movements/core/recalculation.h"
#include "queries/core/movement_search.h"
#include "queries/core/product_search.h"
#include "reports/core/line_list.h"
#include "reports/core/management_reports.h"

#include <QDate>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orvela::bench {

std::string thousands(long n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

const orvela::Regional kRegional = orvela::Regional::brazilian();

std::string sqlOf(const orvela::SearchStatement& statement) {
    return statement.lines.join(QLatin1Char('\n')).toStdString();
}

/// Reads a screen of rows from `from` as a grid shows them.
qsizetype showScreen(orvela::DataSet& data, qsizetype from) {
    qsizetype shown = 0;
    for (qsizetype row = std::max<qsizetype>(from, 0); row < from + kScreenRows; ++row)
        for (int f = 0; f < data.fieldCount(); ++f)
            shown += data.textAt(row, f).size();
    return shown;
}

/// Runs `work` `runs` times with the peak memory reset first; fills the
/// row's median, CPU time and peak.

template <typename Work> double baselineRuns(int runs, Work&& work) {
    std::vector<Times> samples;
    for (int i = 0; i < runs; ++i) {
        const Stopwatch watch;
        work(i);
        samples.push_back(watch.elapsed());
    }
    return median(samples).wallMs;
}

/// Every row of `sql` read whole in one transaction, `limit` rows at most.
long long plainRead(Plain& p, const std::string& sql, long long limit = -1,
                    const std::vector<std::string>& params = {}) {
    p.exec("BEGIN");
    Stmt s(p, sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        s.text(int(i) + 1, params[i]);
    const long long rows = s.readRows(limit);
    p.exec("COMMIT");
    return rows;
}

/// A report in plain SQLite: every row of `sql` read in one transaction and
/// written as the report's cells (a line each for the cell's start, its
/// text, two blanks and its end), through a buffer, to a temporary file that
/// is synced and renamed over `path`, as the program's writer does.
long long plainReport(Plain& p, const std::string& sql, const std::vector<std::string>& params,
                      const fs::path& path) {
    const fs::path temporary = path.string() + ".plain-tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot create " + temporary.string());
    std::string buffer;
    const auto flush = [&] {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        buffer.clear();
    };
    p.exec("BEGIN");
    Stmt s(p, sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        s.text(int(i) + 1, params[i]);
    long long rows = 0;
    while (s.step()) {
        buffer += " <tr>\r\n";
        for (int c = 0; c < s.columnCount(); ++c) {
            buffer += "   <td valign=top align=\"right\">\r\n";
            buffer += s.columnText(c);
            buffer += "\r\n&nbsp;\r\n&nbsp;\r\n   </td>\r\n";
        }
        buffer += "</tr> \r\n";
        if (buffer.size() >= 256 * 1024)
            flush();
        ++rows;
    }
    s.reset();
    p.exec("COMMIT");
    flush();
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
    fs::rename(temporary, path);
    return rows;
}

} // namespace

// ---- Opening, searching, the movement query ------------------------------------

std::vector<Row> openingRows(const Context& context) {
    const std::string path = context.database.string();
    const QString file = QString::fromStdString(path);
    std::vector<Row> rows;

    Row open = timedRow("open product and movement tables", 500);
    timeRuns(open, context.runs, [&](int) {
        orvela::Database db(file, kRegional);
        orvela::Table movements(db, QStringLiteral("EST250"));
        orvela::Table products(db, QStringLiteral("PRO075"));
        movements.open();
        products.open();
        showScreen(movements, 0);
        showScreen(products, 0);
    });
    {
        Plain p(path);
        open.baselineMs = baselineRuns(context.runs, [&](int) {
            plainRead(p, "select * from EST250 order by CODPRO, SEQMOV");
            plainRead(p, "select * from PRO075 order by CODPRO");
        });
    }
    open.note = "baseline reads every row of both";
    rows.push_back(open);

    const QString criterion =
        orvela::productSearchCriteria(orvela::ProductSearchForm::SearchPage).value(2);
    Row search = timedRow("product search (description contains 123)", 200);
    search.maxRatio = 2;
    {
        orvela::Database db(file, kRegional);
        orvela::Query result(db);
        qsizetype found = 0;
        timeRuns(search, context.runs, [&](int) {
            orvela::searchProducts(result, orvela::ProductSearchForm::SearchPage, criterion,
                                   QStringLiteral("123"));
            showScreen(result, 0);
            found = result.recordCount();
        });
        search.note = std::to_string(found) + " products found";
    }
    {
        Plain p(path);
        const std::string sql = sqlOf(orvela::productSearchStatement(
            orvela::ProductSearchForm::SearchPage, criterion, QStringLiteral("123")));
        search.baselineMs =
            baselineRuns(context.runs, [&](int) { plainRead(p, sql, -1, {"%123%"}); });
    }
    rows.push_back(search);

    // The movement query as its page opens it, then its last screen.
    Row query = timedRow("open the movement query (first screen)", 200);
    Row last = timedRow("movement query: to its last row", 1000);
    {
        orvela::Database db(file, kRegional);
        std::vector<Times> openSamples;
        std::vector<Times> lastSamples;
        double openPeak = 0;
        double lastPeak = 0;
        qsizetype count = 0;
        for (int i = 0; i < context.runs; ++i) {
            orvela::Query result(db);
            resetPeakMemory();
            Stopwatch watch;
            orvela::loadAllMovements(result);
            showScreen(result, 0);
            openSamples.push_back(watch.elapsed());
            openPeak = std::max(openPeak, residentMemory().peakMb);
            resetPeakMemory();
            watch = Stopwatch();
            result.last();
            count = result.recNo();
            showScreen(result, result.recNo() - kScreenRows);
            lastSamples.push_back(watch.elapsed());
            lastPeak = std::max(lastPeak, residentMemory().peakMb);
        }
        const Times o = median(openSamples);
        query.runs = context.runs;
        query.wallMs = o.wallMs;
        query.cpuMs = o.cpuMs;
        query.peakMb = openPeak;
        const Times m = median(lastSamples);
        last.runs = context.runs;
        last.wallMs = m.wallMs;
        last.cpuMs = m.cpuMs;
        last.peakMb = lastPeak;
        last.note = "row " + std::to_string(count);
    }
    {
        Plain p(path);
        const std::string sql = sqlOf(orvela::allMovementsStatement());
        query.baselineMs = baselineRuns(context.runs, [&](int) { plainRead(p, sql, kScreenRows); });
        last.baselineMs = baselineRuns(context.runs, [&](int) { plainRead(p, sql); });
    }
    query.note = "baseline reads the first screen";
    last.note += "; baseline reads every row";
    rows.push_back(query);
    rows.push_back(last);
    return rows;
}

// ---- Posting and recalculating ----------------------------------------------------

namespace {

/// One movement as the page enters it: insert, leave the value box, post.
} // namespace

void postOne(orvela::AppData& data, orvela::MovementPosting& posting, int n, const QString& code) {
    orvela::Table& movements = data.ADOTable_EST250;
    const bool entry = n % 2 == 0;
    const orvela::MovementTexts typed{code,
                                      QStringLiteral("0"),
                                      entry ? QStringLiteral("Entrada") : QStringLiteral("Saída"),
                                      QStringLiteral("Movimento"),
                                      QStringLiteral("3"),
                                      QStringLiteral("45,5"),
                                      {},
                                      {}};
    movements.append();
    movements.fieldByName(QStringLiteral("DATMOV")).setValue(QDate::currentDate());
    const orvela::MovementTexts out = posting.compute(typed);
    const std::pair<const char*, QString> fields[] = {
        {"CODPRO", out.code},    {"SEQMOV", out.sequence}, {"ENTSAI", out.direction},
        {"TIPMOV", out.type},    {"QTDMOV", out.quantity}, {"VLRMOV", out.value},
        {"ESTATU", out.balance}, {"PREMED", out.average}};
    for (const auto& [name, text] : fields)
        movements.fieldByName(QLatin1String(name)).setText(text);
    movements.post();
}

namespace {

/// The same movement in plain SQLite: the counter, the latest movement, the
/// new movement, the counter and the product, in one transaction.
void plainPostOne(Plain& p, int n) {
    const std::string code = kBusyProduct.toStdString();
    const bool entry = n % 2 == 0;
    p.exec("BEGIN IMMEDIATE");
    Stmt counter(p, "SELECT ULTSEQ FROM EST200 WHERE CODPRO = ?");
    Stmt latest(p, "SELECT ESTATU, PREMED FROM EST250 WHERE CODPRO = ? ORDER BY SEQMOV DESC "
                   "LIMIT 1");
    Stmt insert(p, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV,"
                   " PREMED, ESTATU, DOCORI, SEQDOC) VALUES (?,?,?,?,'Movimento',3,45.5,?,?,'',0)");
    Stmt setCounter(p, "UPDATE EST200 SET ULTSEQ = ? WHERE CODPRO = ?");
    Stmt product(p, "UPDATE PRO075 SET ESTATU = ? WHERE CODPRO = ?");
    long long sequence = 1;
    if (counter.text(1, code).step())
        sequence = counter.columnInteger(0) + 1;
    counter.reset();
    double balance = 0;
    double average = 0;
    if (latest.text(1, code).step()) {
        balance = latest.columnNumber(0);
        average = latest.columnNumber(1);
    }
    latest.reset();
    balance += entry ? 3 : -3;
    if (entry)
        average = (balance * average + 45.5) / (balance + 3);
    insert.text(1, code)
        .integer(2, sequence)
        .text(3, QDate::currentDate().toString(Qt::ISODate).toStdString())
        .text(4, entry ? "Entrada" : "Saída")
        .number(5, average)
        .number(6, balance)
        .run();
    setCounter.integer(1, sequence).text(2, code).run();
    product.number(1, balance).text(2, code).run();
    p.exec("COMMIT");
}

/// The recalculation in plain SQLite: every movement of the product read in
/// order and its balance and average written back where they changed, then
/// the product.
void plainRecalculate(Plain& p) {
    const std::string code = kBusyProduct.toStdString();
    p.exec("BEGIN IMMEDIATE");
    Stmt rows(p, "SELECT rowid, ENTSAI, QTDMOV, VLRMOV, ESTATU, PREMED FROM EST250 "
                 "WHERE CODPRO = ? ORDER BY SEQMOV");
    Stmt update(p, "UPDATE EST250 SET ESTATU = ?, PREMED = ? WHERE rowid = ?");
    Stmt product(p, "UPDATE PRO075 SET ESTATU = ? WHERE CODPRO = ?");
    double balance = 0;
    double average = 0;
    rows.text(1, code);
    while (rows.step()) {
        const double quantity = rows.columnNumber(2);
        if (rows.columnText(1) == "Entrada") {
            const double value = rows.columnNumber(3);
            average = balance + quantity > 0 ? (balance * average + value) / (balance + quantity)
                                             : average;
            balance += quantity;
        } else {
            balance -= quantity;
        }
        // As the program: a row that comes out as stored is not written.
        if (rows.columnNumber(4) != balance || rows.columnNumber(5) != average)
            update.number(1, balance).number(2, average).integer(3, rows.columnInteger(0)).run();
    }
    rows.reset();
    product.number(1, balance).text(2, code).run();
    p.exec("COMMIT");
}

} // namespace

std::vector<Row> movementRows(const Context& context) {
    const fs::path file = workingCopy(context, "work-movements.mdb");
    const fs::path plainFile = workingCopy(context, "work-movements-plain.mdb");
    std::vector<Row> rows;
    constexpr int kPostings = 21;
    const std::string busy = thousands(context.scale.busyMovements);
    Row posting = timedRow("post one movement (product of " + busy + ")", 5);
    Row recalc = timedRow("recalculate a product of " + busy + " movements", 500);
    recalc.maxRatio = 2;
    double firstPostingMs = 0;
    double unchangedMs = 0;
    {
        orvela::AppData data(QString::fromStdString(file.string()), kRegional);
        orvela::MovementPosting poster(data.db(), data.ADOTable_EST250);
        // The session's first write creates the write-ahead log and prepares
        // the statements; a movement of another product takes that cost.
        postOne(data, poster, 0, QStringLiteral("P000002"));
        Stopwatch watch;
        postOne(data, poster, 0, kBusyProduct);
        firstPostingMs = watch.elapsed().wallMs;
        timeRuns(posting, kPostings, [&](int i) { postOne(data, poster, i + 1, kBusyProduct); });

        // The postings above agree with the history: nothing to rewrite.
        watch = Stopwatch();
        orvela::recalculateBalance(data.db(), kBusyProduct);
        unchangedMs = watch.elapsed().wallMs;

        // Each run changes the first movement by one unit, so every later
        // balance shifts and the whole history is rewritten.
        long long rewritten = 0;
        resetPeakMemory();
        std::vector<Times> samples;
        const int runs = std::min(context.runs, 5);
        for (int i = 0; i < runs; ++i) {
            orvela::Query first(data.db());
            first.setSql({QStringLiteral("select * from EST250 where CODPRO = :c and SEQMOV = 1")});
            first.setParam(0, QStringLiteral("c"), kBusyProduct);
            first.open();
            first.edit();
            orvela::Field quantity = first.fieldByName(QStringLiteral("QTDMOV"));
            quantity.setValue(quantity.asNumber() + (i % 2 == 0 ? 1 : -1));
            first.post();
            first.close();
            const Stopwatch watch;
            rewritten = orvela::recalculateBalance(data.db(), kBusyProduct).rewritten;
            samples.push_back(watch.elapsed());
        }
        const Times m = median(samples);
        recalc.runs = runs;
        recalc.wallMs = m.wallMs;
        recalc.cpuMs = m.cpuMs;
        recalc.peakMb = residentMemory().peakMb;
        recalc.note = std::to_string(rewritten) +
                      " rows rewritten; history unchanged: " + std::to_string(int(unchangedMs)) +
                      " ms";
    }
    {
        Plain p(plainFile.string());
        p.exec("PRAGMA synchronous=FULL");
        plainPostOne(p, 0);
        posting.baselineMs = baselineRuns(kPostings, [&](int i) { plainPostOne(p, i); });
        // The same change as the program's runs before each, outside the time.
        Stmt change(p, "UPDATE EST250 SET QTDMOV = QTDMOV + ? WHERE CODPRO = ? AND SEQMOV = 1");
        std::vector<Times> samples;
        for (int i = 0; i < std::min(context.runs, 5); ++i) {
            change.integer(1, i % 2 == 0 ? 1 : -1).text(2, kBusyProduct.toStdString()).run();
            const Stopwatch watch;
            plainRecalculate(p);
            samples.push_back(watch.elapsed());
        }
        recalc.baselineMs = median(samples).wallMs;
    }
    char first[64];
    std::snprintf(first, sizeof first, "; the session's first: %.2f ms", firstPostingMs);
    posting.note = "median of " + std::to_string(kPostings) + first;
    rows.push_back(posting);
    rows.push_back(recalc);
    fs::remove(file);
    fs::remove(plainFile);
    return rows;
}

// ---- Reports ------------------------------------------------------------------------

std::vector<Row> reportRows(const Context& context) {
    const std::string path = context.database.string();
    const QString dir = QString::fromStdString(context.dir.string());
    const int runs = std::min(context.runs, 3);
    std::vector<Row> rows;
    orvela::Database db(QString::fromStdString(path), kRegional);

    auto run = [&](const std::string& label, const QString& name, const QString& code,
                   double maxRatio, const std::string& sql,
                   const std::vector<std::string>& params) {
        Row row = timedRow(label, 2000);
        row.maxRatio = maxRatio;
        row.maxMb = 100;
        long long bytes = 0;
        timeRuns(row, runs, [&](int) {
            orvela::ReportFilters filters{.productCode = code};
            const QString path = orvela::writeManagementReport(db, name, filters, dir);
            bytes = QFileInfo(path).size();
        });
        Plain p(path);
        const fs::path plainFile = context.dir / "REL_HTML_PLAIN.HTML";
        row.baselineMs = baselineRuns(runs, [&](int) { plainReport(p, sql, params, plainFile); });
        fs::remove(plainFile);
        row.note = std::to_string(bytes / 1024) + " KB written";
        rows.push_back(row);
    };
    run("valuation by average price (every product)",
        QStringLiteral("Valorização do Estoque pelo Preço Médio"), {}, 2,
        "select PRO075.CODPRO, PRO075.DESPRO, PRO075.ESTATU, LATEST.PREMED from PRO075 left join "
        "EST250 LATEST on LATEST.CODPRO = PRO075.CODPRO and LATEST.SEQMOV = (select max(SEQMOV) "
        "from EST250 where EST250.CODPRO = PRO075.CODPRO) order by 1",
        {});
    run("movement report (one product, " + thousands(context.scale.busyMovements) + " rows)",
        QStringLiteral("Movimentação de Estoque"), kBusyProduct, 3,
        "select EST250.CODPRO, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, QTDMOV, EST250.ESTATU, "
        "TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST from EST250, PRO075 where PRO075.CODPRO = "
        "EST250.CODPRO and EST250.CODPRO = ? and DATMOV >= '1900-01-01' and DATMOV <= "
        "'2900-01-01' order by 1,3,4",
        {kBusyProduct.toStdString()});
    return rows;
}

} // namespace orvela::bench
