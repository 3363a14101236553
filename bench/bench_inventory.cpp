// A physical inventory of every product on a large database: confirming
// 100,000 products into an inventory, importing a 100,000-line collector
// file, computing the differences of 100,000 items and posting their
// adjustments. Each step is timed through the program's services and beside
// the same work done as one plain SQLite transaction with prepared
// statements. Prints one figure per line with PASS or FAIL against the
// targets; it reports and does not gate, so it exits 0 whenever it could
// measure.
//
// Usage: orvela_bench_inventory [DATA_DIR]   (default: ./bench-data-inventory)
//
// DATA_DIR/generated.mdb is built on the first run (100,000 products,
// 1,000,000 movements) and reused; each run works on fresh copies of it.

#include "bench_data.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "inventory/core/collector_file.h"
#include "inventory/core/count_pool.h"
#include "inventory/core/inventory_closing.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"

#include <QDate>
#include <QString>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace orvela::bench;

namespace {

constexpr double kConfirmTargetS = 3.0;
constexpr double kImportTargetS = 2.0;
constexpr double kDifferencesTargetS = 5.0;
constexpr double kPostingTargetS = 15.0;

const QString kInventory = QStringLiteral("INV-BENCH");
const QDate kToday(2026, 12, 7);

std::string productCode(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "P%06d", n);
    return buffer;
}

/// One line per product. Most counts differ from the balance, a few agree,
/// so that almost every item gets an adjustment; the balance is not known
/// here, so each quantity is made from the product number.
void writeCollectorFile(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    for (int n = 1; n <= kProducts; ++n)
        out << productCode(n) << ';' << (n % 97) << (n % 3 == 0 ? ",5" : "") << "\r\n";
}

// ---- Plain SQLite ------------------------------------------------------------

class Plain {
public:
    explicit Plain(const std::string& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Plain() { sqlite3_close(m_db); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class Stmt {
public:
    Stmt(Plain& p, const char* sql)
        : m_db(p.db()) {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }
    ~Stmt() { sqlite3_finalize(m_s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& text(int i, const std::string& v) {
        sqlite3_bind_text(m_s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& number(int i, double v) {
        sqlite3_bind_double(m_s, i, v);
        return *this;
    }
    Stmt& integer(int i, long long v) {
        sqlite3_bind_int64(m_s, i, v);
        return *this;
    }
    bool step() {
        const int rc = sqlite3_step(m_s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return false;
    }
    void run() {
        while (step()) {
        }
        reset();
    }
    void reset() { sqlite3_reset(m_s); }
    std::string columnText(int c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_s, c));
        return t ? std::string(t, size_t(sqlite3_column_bytes(m_s, c))) : std::string();
    }
    double columnNumber(int c) { return sqlite3_column_double(m_s, c); }
    long long columnInteger(int c) { return sqlite3_column_int64(m_s, c); }
    bool columnNull(int c) { return sqlite3_column_type(m_s, c) == SQLITE_NULL; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_s = nullptr;
};

const std::string kPlainInventory = "INV-PLAIN";

void plainConfirm(Plain& p) {
    p.exec("BEGIN IMMEDIATE");
    Stmt products(p, "SELECT CODPRO, ESTATU FROM PRO075");
    Stmt exists(p, "SELECT 1 FROM EST262 WHERE CODINV = ? AND CODPRO = ?");
    Stmt insert(p, "INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV) "
                   "VALUES (?, ?, ?, 0, 0, 0)");
    while (products.step()) {
        const std::string code = products.columnText(0);
        exists.text(1, kPlainInventory).text(2, code);
        const bool found = exists.step();
        exists.reset();
        if (!found)
            insert.text(1, kPlainInventory).text(2, code).number(3, products.columnNumber(1)).run();
    }
    p.exec("COMMIT");
}

void plainImport(Plain& p, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QList<orvela::CollectorCount> counts =
        orvela::parseCollectorFile(QByteArray::fromStdString(bytes));
    const orvela::Regional regional = orvela::Regional::brazilian();
    p.exec("BEGIN IMMEDIATE");
    Stmt exists(p, "SELECT 1 FROM EST265 WHERE CODPRO = ? LIMIT 1");
    Stmt insert(p, "INSERT INTO EST265 (CODPRO, QTDCON) VALUES (?, ?)");
    for (const orvela::CollectorCount& c : counts) {
        if (c.code.isEmpty())
            continue;
        const std::string code = c.code.toStdString();
        exists.text(1, code);
        const bool found = exists.step();
        exists.reset();
        if (!found)
            insert.text(1, code).number(2, orvela::parseNumber(c.quantity, regional)).run();
    }
    p.exec("COMMIT");
}

void plainDifferences(Plain& p) {
    p.exec("BEGIN IMMEDIATE");
    Stmt items(p, "SELECT CODPRO, ESTATU FROM EST262 WHERE CODINV = ? ORDER BY 1");
    Stmt count(p, "SELECT rowid, QTDCON FROM EST265 WHERE CODPRO = ? ORDER BY rowid LIMIT 1");
    Stmt update(p, "UPDATE EST262 SET QTDCON = ?, DIFCON = ? WHERE CODINV = ? AND CODPRO = ?");
    Stmt remove(p, "DELETE FROM EST265 WHERE rowid = ?");
    items.text(1, kPlainInventory);
    while (items.step()) {
        const std::string code = items.columnText(0);
        count.text(1, code);
        if (count.step()) {
            const long long rowid = count.columnInteger(0);
            const double counted = count.columnNumber(1);
            count.reset();
            update.number(1, counted)
                .number(2, counted - items.columnNumber(1))
                .text(3, kPlainInventory)
                .text(4, code)
                .run();
            remove.integer(1, rowid).run();
        } else {
            count.reset();
        }
    }
    p.exec("UPDATE EST260 SET SITINV = 'Acertos' WHERE CODINV = 'INV-PLAIN'");
    p.exec("COMMIT");
}

void plainPosting(Plain& p) {
    p.exec("BEGIN IMMEDIATE");
    Stmt items(p, "SELECT CODPRO, ESTATU, DIFCON FROM EST262 WHERE CODINV = ? AND SEQMOV = 0 "
                  "AND DIFCON <> 0 ORDER BY 1");
    Stmt latest(p, "SELECT SEQMOV, PREMED FROM EST250 WHERE CODPRO = ? ORDER BY SEQMOV DESC "
                   "LIMIT 1");
    Stmt movement(p, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV,"
                     " PREMED, ESTATU, DOCORI, SEQDOC) VALUES (?,?,?,?,'Acerto',?,?,?,?,?,?)");
    Stmt counter(p, "INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?, ?) "
                    "ON CONFLICT (CODPRO) DO UPDATE SET ULTSEQ = excluded.ULTSEQ");
    Stmt product(p, "UPDATE PRO075 SET ESTATU = ? WHERE CODPRO = ?");
    Stmt item(p, "UPDATE EST262 SET SEQMOV = ?, DATMOV = ? WHERE CODINV = ? AND CODPRO = ?");
    const std::string today = kToday.toString(Qt::ISODate).toStdString();
    long long number = 0;
    items.text(1, kPlainInventory);
    while (items.step()) {
        const std::string code = items.columnText(0);
        const double balance = items.columnNumber(1);
        const double d = items.columnNumber(2);
        long long sequence = 1;
        double average = 1;
        latest.text(1, code);
        if (latest.step()) {
            sequence = latest.columnInteger(0) + 1;
            if (!latest.columnNull(1))
                average = latest.columnNumber(1);
        }
        latest.reset();
        const double quantity = d > 0 ? d : -d;
        movement.text(1, code)
            .integer(2, sequence)
            .text(3, today)
            .text(4, d > 0 ? "Entrada" : "Saída")
            .number(5, quantity)
            .number(6, quantity * average)
            .number(7, average)
            .number(8, balance + d)
            .text(9, kPlainInventory)
            .number(10, double(++number))
            .run();
        counter.text(1, code).integer(2, sequence).run();
        product.number(1, balance + d).text(2, code).run();
        item.integer(1, sequence).text(2, today).text(3, kPlainInventory).text(4, code).run();
    }
    p.exec("UPDATE EST260 SET SITINV = 'Fechado' WHERE CODINV = 'INV-PLAIN'");
    p.exec("COMMIT");
}

// ---- Report ----------------------------------------------------------------------

void report(const char* what, const Times& t, const Times& plain, double target,
            const std::string& detail) {
    const double seconds = t.wallMs / 1000.0;
    std::printf("%-28s %6.2f s (cpu %5.2f s)  plain SQLite, one transaction: %5.2f s (cpu %5.2f s)"
                "  %s (target < %.0f s)  %s\n",
                what, seconds, t.cpuMs / 1000.0, plain.wallMs / 1000.0, plain.cpuMs / 1000.0,
                verdict(seconds < target), target, detail.c_str());
    std::fflush(stdout);
}

void measure(const fs::path& file, const fs::path& plainFile, const fs::path& collector) {
    orvela::Database db(QString::fromStdString(file.string()), orvela::Regional::brazilian());
    Plain plain(plainFile.string());
    orvela::createInventory(db, {kInventory, kToday, orvela::kAberto, {}});
    plain.exec("INSERT INTO EST260 (CODINV, SITINV) VALUES ('INV-PLAIN', 'Aberto')");

    // Confirming: the selection page's list of every product, then the step.
    Stopwatch watch;
    orvela::Query list(db);
    orvela::loadSelectableProducts(list);
    QList<orvela::ListedProduct> listed;
    const qsizetype rows = list.recordCount();
    listed.reserve(rows);
    for (qsizetype i = 0; i < rows; ++i)
        listed.append({list.textAt(i, 0), list.textAt(i, 8)});
    list.close();
    const orvela::ConfirmResult confirmed =
        orvela::confirmProducts(db, orvela::kAberto, kInventory, listed);
    const Times confirmT = watch.elapsed();
    watch = Stopwatch();
    plainConfirm(plain);
    report("confirming products", confirmT, watch.elapsed(), kConfirmTargetS,
           std::to_string(confirmed.added) + " items");

    watch = Stopwatch();
    const orvela::ImportResult imported =
        orvela::importCollectorFile(db, QString::fromStdString(collector.string()));
    const Times importT = watch.elapsed();
    watch = Stopwatch();
    plainImport(plain, collector);
    report("importing the collector file", importT, watch.elapsed(), kImportTargetS,
           std::to_string(imported.added) + " counts");

    watch = Stopwatch();
    const orvela::DifferencesResult differences =
        orvela::computeDifferences(db, orvela::kAberto, kInventory);
    const Times differencesT = watch.elapsed();
    watch = Stopwatch();
    plainDifferences(plain);
    report("computing differences", differencesT, watch.elapsed(), kDifferencesTargetS,
           std::to_string(differences.takenOver) + " counts taken over");

    watch = Stopwatch();
    const orvela::PostingResult posted =
        orvela::postAdjustments(db, orvela::kAcertos, kInventory, kToday);
    const Times postingT = watch.elapsed();
    watch = Stopwatch();
    plainPosting(plain);
    report("posting adjustments", postingT, watch.elapsed(), kPostingTargetS,
           std::to_string(posted.posted) + " movements");
    std::printf("resident memory: %.0f MB, peak %.0f MB\n", residentMemory().rssMb,
                residentMemory().peakMb);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-data-inventory";
    const fs::path generated = dir / "generated.mdb";
    const fs::path file = dir / "ORVELA.mdb";
    const fs::path plainFile = dir / "PLAIN.mdb";
    const fs::path collector = dir / "coletor.txt";
    try {
        fs::create_directories(dir);
        if (!fs::exists(generated)) {
            std::printf("generating %s (%d products, %ld movements)...\n", generated.c_str(),
                        kProducts, kMovements);
            std::fflush(stdout);
            const Stopwatch watch;
            generate(generated);
            std::printf("generated in %.1f s\n", watch.wallSeconds());
        }
        for (const fs::path& f : {file, plainFile}) {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                fs::remove(f.string() + suffix);
            fs::copy_file(generated, f);
        }
        writeCollectorFile(collector);
        std::printf("database: %s (%.1f MB), collector file: %d lines\n", file.c_str(),
                    double(fs::file_size(file)) / (1024.0 * 1024.0), kProducts);
        std::fflush(stdout);
        measure(file, plainFile, collector);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
