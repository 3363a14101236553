// Counting: importing collector files of every size into the count pool, and
// one barcode scanner reading at a time. Each import row runs beside plain
// SQLite doing the same work: the file read line by line, the pool and the
// product register looked up by prepared statements, the new counts
// inserted, in one transaction, with synchronous=FULL as the program runs.

#include "plain_sqlite.h"
#include "suite.h"

#include "data/core/database.h"
#include "data/core/regional.h"
#include "inventory/core/count_pool.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace orvela::bench {

namespace {

// Memory ceiling in MB, set as maxMb on every counting row below.
constexpr double kCountingMemoryMb = 100.0;

/// What plain SQLite does for an import: the same lines, the same rules.
struct PlainImported {
    // Every line read, including those skipped as malformed or already counted.
    long lines = 0;
    long added = 0;
    // Added codes that have no row in PRO075; codes skipped as already counted are never checked.
    long unregistered = 0;
};

// Reads the file line by line, inside one transaction. Each line's code is the text before the
// first semicolon, and its quantity is the text after it. A code already in EST265 is skipped.
// Because the inserts run in the same transaction, a code that repeats later in the same file is
// found and skipped too. For example, with "000000001;3" followed by "000000001;5", only the 3 is
// inserted.
PlainImported plainImport(Plain& p, const fs::path& file) {
    PlainImported r;
    std::ifstream in(file, std::ios::binary);
    // IMMEDIATE takes the write lock before the first read, so the whole import is one write
    // transaction and one commit.
    p.exec("BEGIN IMMEDIATE");
    Stmt exists(p, "SELECT 1 FROM EST265 WHERE CODPRO = ? LIMIT 1");
    Stmt registered(p, "SELECT 1 FROM PRO075 WHERE CODPRO = ?");
    Stmt insert(p, "INSERT INTO EST265 (CODPRO, QTDCON) VALUES (?, ?)");
    std::string line;
    while (std::getline(in, line)) {
        ++r.lines;
        // Strips the CR of CRLF lines, such as those collectorFile writes, so it does not end up
        // in the quantity.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t semicolon = line.find(';');
        // A line with no semicolon, or one starting with it (an empty code), is counted in lines
        // but otherwise ignored.
        if (semicolon == std::string::npos || semicolon == 0)
            continue;
        const std::string code = line.substr(0, semicolon);
        exists.text(1, code);
        const bool found = exists.step();
        // Reset after every step so the statement can be bound again for the next line.
        exists.reset();
        if (found)
            continue;
        // A decimal comma becomes a dot so strtod can parse it, e.g. "2,5" reads as 2.5.
        std::string quantity = line.substr(semicolon + 1);
        for (char& c : quantity)
            if (c == ',')
                c = '.';
        char* end = nullptr;
        const double value = std::strtod(quantity.c_str(), &end);
        // Any character strtod leaves unparsed, such as a trailing space, makes the whole import
        // throw.
        if (end != quantity.c_str() + quantity.size())
            throw std::runtime_error("bad quantity: " + line);
        insert.text(1, code).number(2, value).run();
        ++r.added;
        registered.text(1, code);
        r.unregistered += registered.step() ? 0 : 1;
        registered.reset();
    }
    // All inserts become durable together, under the synchronous mode the caller set.
    p.exec("COMMIT");
    return r;
}

/// A collector file of `lines` lines "code;quantity" whose codes come round
/// every `distinct` lines; written once and kept.
fs::path collectorFile(const Context& context, const std::string& name, long lines, long distinct) {
    const fs::path file = context.dir / name;
    // An existing file is reused as it stands, whatever its contents, so it is generated only once
    // per directory.
    if (fs::exists(file))
        return file;
    // Writing under a temporary name and renaming at the end means an interrupted write never
    // leaves a partial file under the name that the existence check would reuse.
    const fs::path work = file.string() + ".writing";
    {
        std::ofstream out(work, std::ios::binary);
        char buffer[64];
        for (long i = 0; i < lines; ++i) {
            const int n =
                std::snprintf(buffer, sizeof buffer, "%09ld;%ld\r\n", i % distinct, i % 9 + 1);
            out.write(buffer, n);
        }
    }
    fs::rename(work, file);
    return file;
}

/// An empty database of the program's own, made afresh.
fs::path freshDatabase(const Context& context, const std::string& name) {
    const fs::path file = context.dir / name;
    // Removes the database together with its WAL, shared-memory and rollback-journal side files,
    // so nothing from an earlier run is left behind.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(file.string() + suffix);
    // Built only for its construction; it goes out of scope before the path is returned.
    orvela::Database created(QString::fromStdString(file.string()), orvela::Regional::brazilian());
    return file;
}

// Formats the program's import counts as the row's note.
std::string importNote(const orvela::ImportResult& r) {
    return std::to_string(r.lines) + " lines, " + std::to_string(r.added) + " added, " +
           std::to_string(r.alreadyCounted) + " repeated, " + std::to_string(r.unregistered) +
           " not registered";
}

/// A big file into an empty pool, by the program and by plain SQLite.
Row bigImport(const Context& context, Row row, const fs::path& collector, int runs) {
    Step step(std::move(row));
    const QString path = QString::fromStdString(collector.string());
    for (int run = 0; run < runs; ++run) {
        // Each program run gets a new empty database, made outside the measured lambda, so only
        // the import itself is timed.
        const fs::path file = freshDatabase(context, "work-counting.mdb");
        orvela::Database db(QString::fromStdString(file.string()), orvela::Regional::brazilian());
        orvela::ImportResult imported;
        step.measure([&] { imported = orvela::importCollectorFile(db, path); });
        // Overwritten on every run, so the note shows the last run's counts.
        step.row.note = importNote(imported);
    }
    for (int run = 0; run < runs; ++run) {
        // The baseline works on its own file, so the program's imports do not affect it.
        const fs::path file = freshDatabase(context, "work-counting-plain.mdb");
        Plain p(file.string());
        p.exec("PRAGMA synchronous=FULL");
        // Only the time is kept; plainImport's counts are discarded.
        step.baseline([&] { plainImport(p, collector); });
    }
    return step.finish();
}

} // namespace

std::vector<Row> countingRows(const Context& context) {
    std::vector<Row> rows;
    // Runs are capped at 3 here, and at 2 for the big imports below.
    const int runs = std::min(context.runs, 3);

    // The generated collector file into the generated pool.
    {
        Step step(timedRow("import the collector file (" + std::to_string(context.scale.products) +
                               " lines)",
                           -1));
        const QString collector = QString::fromStdString(context.collector.string());
        for (int run = 0; run < runs; ++run) {
            // Every run, program and baseline alike, starts from workingCopy's file rather than an
            // empty database.
            const fs::path file = workingCopy(context, "work-counting.mdb");
            orvela::Database db(QString::fromStdString(file.string()),
                                orvela::Regional::brazilian());
            orvela::ImportResult imported;
            step.measure([&] { imported = orvela::importCollectorFile(db, collector); });
            step.row.note = importNote(imported);
        }
        for (int run = 0; run < runs; ++run) {
            const fs::path file = workingCopy(context, "work-counting-plain.mdb");
            Plain p(file.string());
            p.exec("PRAGMA synchronous=FULL");
            step.baseline([&] { plainImport(p, context.collector); });
        }
        step.row.maxMb = kCountingMemoryMb;
        rows.push_back(step.finish(2.0));
    }

    // Files far larger than any collector writes: bounded time and memory.
    {
        Row row = timedRow("import 2 million short collector lines", 10000);
        row.maxMb = kCountingMemoryMb;
        // With distinct equal to lines, every code is unique and every line is added. The
        // 4-million-line file repeats each of its million codes four times.
        rows.push_back(bigImport(context, row,
                                 collectorFile(context, "coletor-2M.txt", 2'000'000, 2'000'000),
                                 std::min(runs, 2)));
    }
    {
        Row row = timedRow("import a 50 MB collector file of 4 million lines", 20000);
        row.maxMb = kCountingMemoryMb;
        rows.push_back(bigImport(context, row,
                                 collectorFile(context, "coletor-4M.txt", 4'000'000, 1'000'000),
                                 std::min(runs, 2)));
    }
    {
        Step step(timedRow("refuse 30 MB of CR (no collector file)", 2000));
        step.row.maxMb = kCountingMemoryMb;
        const fs::path crs = context.dir / "coletor-cr.txt";
        if (!fs::exists(crs))
            std::ofstream(crs, std::ios::binary) << std::string(30 << 20, '\r');
        const fs::path file = freshDatabase(context, "work-counting.mdb");
        // One database serves every run, since the import is expected to throw before counting
        // anything.
        orvela::Database db(QString::fromStdString(file.string()), orvela::Regional::brazilian());
        for (int run = 0; run < runs; ++run)
            step.measure([&] {
                // The exception is caught inside the measured lambda, so the measured time
                // includes the refusal and the note records the outcome.
                try {
                    orvela::importCollectorFile(db, QString::fromStdString(crs.string()));
                    step.row.note = "not refused";
                } catch (const std::exception&) {
                    step.row.note = "refused";
                }
            });
        rows.push_back(step.finish());
    }

    // One scanner reading at the scale of the generated register: the median
    // reading, beside plain SQLite's look-ups and write in one commit.
    {
        constexpr int kReadings = 400;
        Step step(timedRow(
            "one scanner reading at " + std::to_string(context.scale.products) + " products", 5));
        const fs::path file = workingCopy(context, "work-counting.mdb");
        {
            orvela::Database db(QString::fromStdString(file.string()),
                                orvela::Regional::brazilian());
            for (int i = 0; i < kReadings; ++i) {
                // Stepping by 7919 spreads the readings over the register. For example, with
                // 100000 products, i = 2 reads product 15839. With fewer than 400 products, codes
                // repeat.
                const QString code =
                    QString::fromStdString(productCode(1 + (i * 7919) % context.scale.products));
                step.measure([&] { orvela::addReading(db, code, 1); });
            }
        }
        // Opened only after the Database scope closes. The baseline readings apply to counts that
        // the program's readings have already changed.
        Plain p(file.string());
        p.exec("PRAGMA synchronous=FULL");
        // The product is looked up outside the transaction; an unregistered code throws.
        Stmt product(p, "SELECT DESPRO FROM PRO075 WHERE CODPRO = ?");
        // Finds the earliest count row for the code that has no CODINV.
        Stmt count(p, "SELECT NUMREG, QTDCON FROM EST265 WHERE CODPRO = ? AND (CODINV IS NULL "
                      "OR CODINV = '') ORDER BY NUMREG LIMIT 1");
        Stmt update(p, "UPDATE EST265 SET QTDCON = ? WHERE NUMREG = ?");
        Stmt insert(p, "INSERT INTO EST265 (CODPRO, QTDCON) VALUES (?, ?)");
        for (int i = 0; i < kReadings; ++i) {
            const std::string code = productCode(1 + (i * 7919) % context.scale.products);
            step.baseline([&] {
                product.text(1, code);
                if (!product.step())
                    throw std::runtime_error("no product " + code);
                product.reset();
                p.exec("BEGIN IMMEDIATE");
                count.text(1, code);
                if (count.step()) {
                    const long long key = count.columnInteger(0);
                    // Adds 1 to the open count, like the program's reading of quantity 1; with no
                    // open count, a new row with quantity 1 is inserted.
                    const double value = count.columnNumber(1) + 1;
                    // Reset before the write, so the SELECT is finished before the row it read is
                    // updated.
                    count.reset();
                    update.number(1, value).integer(2, key).run();
                } else {
                    count.reset();
                    insert.text(1, code).number(2, 1).run();
                }
                p.exec("COMMIT");
            });
        }
        step.row.note = std::to_string(kReadings) + " readings";
        rows.push_back(step.finish());
        fs::remove(file);
    }
    // Clears the WAL and shared-memory files of both work databases, as well as any main file
    // still left.
    for (const char* name : {"work-counting.mdb", "work-counting-plain.mdb"})
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(context.dir / (std::string(name) + suffix));
    return rows;
}

} // namespace orvela::bench
