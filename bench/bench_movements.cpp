// Posting and recalculating on a large database: times one posting of a
// movement (computation and post, with its counter and product writes) for
// the product with 100,000 movements, and the recalculation of that product's
// history after its first movement changed. Prints one figure per line, with
// PASS or FAIL against the targets; it reports and does not gate, so it exits
// 0 whenever it could measure.
//
// Usage: orvela_bench_movements [DATA_DIR]   (default: ./bench-data-movements)
//
// DATA_DIR/generated.mdb is built on the first run (100,000 products,
// 1,000,000 movements, 100,000 of them for "P000001") and reused afterwards;
// every run works on a fresh copy of it, DATA_DIR/ORVELA.mdb, so that runs
// measure the same state.

#include "app/core/app_data.h"
#include "data/core/database.h"
#include "data/core/value_text.h"
#include "movements/core/movement_posting.h"
#include "movements/core/recalculation.h"

#include <QDate>
#include <QString>

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kProducts = 100'000;
constexpr long kMovements = 1'000'000;
constexpr int kBusyMovements = 100'000;
const QString kBusyProduct = QStringLiteral("P000001");

constexpr double kPostingTargetMs = 5.0;
constexpr double kRecalculationTargetMs = 1000.0;
constexpr int kRepeats = 20;

// ---- Generation (raw SQLite) --------------------------------------------------

class Db {
public:
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(std::string(sql) + ": " + message);
        }
    }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class Insert {
public:
    Insert(Db& db, const char* sql)
        : m_db(db.handle()) {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    void text(int i, const std::string& value) {
        sqlite3_bind_text(m_stmt, i, value.data(), int(value.size()), SQLITE_TRANSIENT);
    }
    void number(int i, double value) { sqlite3_bind_double(m_stmt, i, value); }
    void integer(int i, long long value) { sqlite3_bind_int64(m_stmt, i, value); }
    void run() {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

std::string productCode(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "P%06d", n);
    return buffer;
}

int movementCount(int n) {
    if (n == 1)
        return kBusyMovements;
    constexpr long rest = kMovements - kBusyMovements;
    constexpr int others = kProducts - 1;
    const long before = rest * (n - 2) / others;
    const long upTo = rest * (n - 1) / others;
    return int(upTo - before);
}

// Balances and averages as the program computes them, through their texts,
// so that a recalculation of an unchanged history finds nothing to rewrite.
double roundTrip(double value) {
    const orvela::Regional regional = orvela::Regional::brazilian();
    return orvela::parseNumber(orvela::formatNumber(value, regional), regional);
}

void fillDatabase(const std::string& path) {
    Db db(path);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -262144");
    db.exec("BEGIN IMMEDIATE");
    Insert product(db, "INSERT INTO PRO075 (CODPRO, DESPRO, GRUEST, LOCEST, PRECUS, PREVEN,"
                       " ESTMIN, ESTMAX, ESTATU, UNIPRO) VALUES (?,?,?,?,?,?,?,?,?,?)");
    Insert counter(db, "INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?,?)");
    Insert movement(db, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV,"
                        " VLRMOV, PREMED, ESTATU, DOCORI, SEQDOC) VALUES (?,?,?,?,?,?,?,?,?,?,?)");

    constexpr int days = 5 * 365;
    std::vector<std::string> dates;
    for (int d = 0; d < days; ++d)
        dates.push_back(QDate(2020, 1, 1).addDays(d).toString(Qt::ISODate).toStdString());

    std::mt19937 random(20240611);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    long invoice = 1000;
    for (int n = 1; n <= kProducts; ++n) {
        const std::string code = productCode(n);
        const int count = movementCount(n);
        const double basePrice = uniform(100, 50000) / 100.0;
        double balance = 0;
        double average = 0;
        double cost = 0;
        double sale = 0;
        for (int seq = 1; seq <= count; ++seq) {
            const bool entry = balance < 1 || uniform(0, 99) < 55;
            double quantity;
            double value;
            if (entry) {
                quantity = uniform(1, 50);
                value = std::round(quantity * basePrice * uniform(90, 110)) / 100.0;
                const double stockValue = balance * average;
                balance = roundTrip(balance + quantity);
                average = roundTrip((value + stockValue) / balance);
                cost = roundTrip(value / quantity);
            } else {
                quantity = uniform(1, std::min(int(balance), 30));
                value = std::round(quantity * basePrice * 140) / 100.0;
                balance = roundTrip(balance - quantity);
                sale = roundTrip(value / quantity);
            }
            movement.text(1, code);
            movement.integer(2, seq);
            movement.text(3, dates[std::size_t(long(seq - 1) * days / count)]);
            movement.text(4, entry ? "Entrada" : "Saída");
            movement.text(5, "Movimento");
            movement.number(6, quantity);
            movement.number(7, value);
            movement.number(8, average);
            movement.number(9, balance);
            movement.text(10, "NF" + std::to_string(++invoice));
            movement.number(11, 1);
            movement.run();
        }
        product.text(1, code);
        product.text(2, "PRODUTO " + code.substr(1));
        product.text(3, "GRUPO");
        product.text(4, "AD0101");
        product.number(5, cost);
        product.number(6, sale);
        product.number(7, 5);
        product.number(8, 100);
        product.number(9, balance);
        product.text(10, "UN");
        product.run();
        counter.text(1, code);
        counter.integer(2, count);
        counter.run();
    }
    db.exec("COMMIT");
}

void generate(const fs::path& file) {
    const fs::path work = file.string() + ".generating";
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(work.string() + suffix);
    // The data layer creates the file with its tables, as on a first run.
    { orvela::Database created(QString::fromStdString(work.string())); }
    fillDatabase(work.string());
    fs::remove(work.string() + "-shm");
    fs::rename(work, file);
}

// ---- Measurement ----------------------------------------------------------------

struct Times {
    double wallMs = 0;
    double cpuMs = 0;
};

class Stopwatch {
public:
    Stopwatch()
        : m_wall(std::chrono::steady_clock::now())
        , m_cpu(cpuNow()) {}
    Times elapsed() const {
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_wall)
                    .count(),
                (cpuNow() - m_cpu) * 1000.0};
    }

private:
    static double cpuNow() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu;
};

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

struct PostingTimes {
    Times compute; ///< leaving the value box
    Times total;   ///< and posting the movement with its counter and product
};

/// One movement as the page enters it: insert, leave the value box, post.
PostingTimes postOne(orvela::AppData& data, orvela::MovementPosting& posting, int n,
                     const QString& code = kBusyProduct) {
    orvela::Table& movements = data.ADOTable_EST250;
    const bool entry = n % 2 == 0;
    const orvela::MovementBoxes typed{code,
                                      QStringLiteral("0"),
                                      entry ? QStringLiteral("Entrada") : QStringLiteral("Saída"),
                                      QStringLiteral("Movimento"),
                                      QStringLiteral("3"),
                                      QStringLiteral("45,5"),
                                      {},
                                      {}};
    movements.append();
    movements.fieldByName(QStringLiteral("DATMOV")).setValue(QDate::currentDate());
    const Stopwatch watch;
    const orvela::MovementBoxes out = posting.compute(typed);
    const Times compute = watch.elapsed();
    const std::pair<const char*, QString> fields[] = {
        {"CODPRO", out.code},    {"SEQMOV", out.sequence}, {"ENTSAI", out.direction},
        {"TIPMOV", out.type},    {"QTDMOV", out.quantity}, {"VLRMOV", out.value},
        {"ESTATU", out.balance}, {"PREMED", out.average}};
    for (const auto& [name, text] : fields)
        movements.fieldByName(QLatin1String(name)).setText(text);
    movements.post();
    return {compute, watch.elapsed()};
}

void measure(const fs::path& file) {
    orvela::AppData data(QString::fromStdString(file.string()), orvela::Regional::brazilian());
    orvela::MovementPosting posting(data);

    // The session's first write creates the write-ahead log and prepares the
    // statements; a movement of another product takes that one-off cost.
    postOne(data, posting, 0, QStringLiteral("P000002"));
    const PostingTimes first = postOne(data, posting, 0);
    std::vector<PostingTimes> more;
    for (int i = 1; i <= kRepeats; ++i)
        more.push_back(postOne(data, posting, i));
    std::sort(more.begin(), more.end(), [](const PostingTimes& a, const PostingTimes& b) {
        return a.total.wallMs < b.total.wallMs;
    });
    const PostingTimes median = more[more.size() / 2];
    std::printf("posting for %s (%d movements), one: %.2f ms (cpu %.2f ms; "
                "computation %.2f ms)  %s (target < %.0f ms)\n",
                qPrintable(kBusyProduct), kBusyMovements, first.total.wallMs, first.total.cpuMs,
                first.compute.wallMs, verdict(first.total.wallMs < kPostingTargetMs),
                kPostingTargetMs);
    std::printf("posting, median of %d more: %.2f ms (cpu %.2f ms; computation %.2f ms), "
                "slowest %.2f ms  %s (target < %.0f ms)\n",
                kRepeats, median.total.wallMs, median.total.cpuMs, median.compute.wallMs,
                more.back().total.wallMs, verdict(median.total.wallMs < kPostingTargetMs),
                kPostingTargetMs);

    // The postings above already agree with the history: nothing to rewrite.
    Stopwatch watch;
    orvela::RecalculationResult result = orvela::recalculateBalance(data, kBusyProduct);
    Times t = watch.elapsed();
    std::printf("recalculation, history unchanged: %.0f ms (cpu %.0f ms), %lld rows, %lld "
                "rewritten\n",
                t.wallMs, t.cpuMs, (long long)result.movements, (long long)result.rewritten);

    // One more unit in the first movement shifts every later balance.
    orvela::Query firstMovement(data.db());
    firstMovement.setSql({QStringLiteral("select * from EST250 where CODPRO = :c and SEQMOV = 1")});
    firstMovement.setParam(0, QStringLiteral("c"), kBusyProduct);
    firstMovement.open();
    firstMovement.edit();
    orvela::Field quantity = firstMovement.fieldByName(QStringLiteral("QTDMOV"));
    quantity.setValue(quantity.asNumber() + 1);
    firstMovement.post();

    watch = Stopwatch();
    result = orvela::recalculateBalance(data, kBusyProduct);
    t = watch.elapsed();
    std::printf("recalculation after changing the first movement: %.0f ms (cpu %.0f ms), %lld "
                "rows, %lld rewritten  %s (target < %.0f ms)\n",
                t.wallMs, t.cpuMs, (long long)result.movements, (long long)result.rewritten,
                verdict(t.wallMs < kRecalculationTargetMs), kRecalculationTargetMs);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-data-movements";
    const fs::path generated = dir / "generated.mdb";
    const fs::path file = dir / "ORVELA.mdb";
    try {
        fs::create_directories(dir);
        if (!fs::exists(generated)) {
            std::printf("generating %s (%d products, %ld movements)...\n", generated.c_str(),
                        kProducts, kMovements);
            std::fflush(stdout);
            const Stopwatch watch;
            generate(generated);
            std::printf("generated in %.1f s\n", watch.elapsed().wallMs / 1000.0);
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            fs::remove(file.string() + suffix);
        fs::copy_file(generated, file);
        std::printf("database: %s (%.1f MB)\n", file.c_str(),
                    double(fs::file_size(file)) / (1024.0 * 1024.0));
        std::fflush(stdout);
        measure(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
