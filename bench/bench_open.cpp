// Opening a large database: times the opening of the movement and product
// tables and reports the process's resident memory after opening and after
// walking the movement table. Prints one figure per line, with PASS or FAIL
// against the targets; it reports and does not gate, so it exits 0 whenever
// it could measure.
//
// Usage: orvela_bench_open [DATA_DIR]   (default: ./bench-data)
//
// DATA_DIR/ORVELA.mdb is generated on the first run (100,000 products,
// 1,000,000 movements, 100,000 of them for product "P000001") and reused
// afterwards; delete it to generate it again.

#include "data/core/database.h"
#include "data/core/schema.h"
#include "data/core/table.h"

#include <QDate>
#include <QString>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kProducts = 100'000;
constexpr long kMovements = 1'000'000;
constexpr int kBusyProductMovements = 100'000; // all for "P000001"
constexpr int kGroups = 20;
constexpr int kWalkSteps = 1'000;

constexpr double kOpenTargetSeconds = 0.5;
constexpr double kMemoryTargetMb = 200.0;

// ---- Generation (raw SQLite, in a child process) ---------------------------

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

class Statement {
public:
    Statement(Db& db, const char* sql)
        : m_db(db.handle()) {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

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

double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}
double round4(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

// Movements of product n (1-based); they add up to kMovements.
int movementCount(int n) {
    if (n == 1)
        return kBusyProductMovements;
    constexpr int others = kProducts - 1;
    constexpr long rest = kMovements - kBusyProductMovements;
    constexpr int base = int(rest / others);
    constexpr int remainder = int(rest - long(base) * others);
    // 8, 9 or 10 around the base, which cancel out over each run of three.
    int count = base + (n % 3) - 1;
    if (n - 2 < remainder)
        ++count;
    return count;
}

void fillDatabase(const std::string& path) {
    Db db(path);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -131072");
    db.exec("BEGIN IMMEDIATE");

    Statement group(db, "INSERT INTO GRU075 (GRUEST) VALUES (?)");
    std::vector<std::string> groups;
    for (int g = 1; g <= kGroups; ++g) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "GRUPO %02d", g);
        groups.emplace_back(buffer);
        group.text(1, groups.back());
        group.run();
    }

    Statement product(db, "INSERT INTO PRO075 (CODPRO, DESPRO, GRUEST, LOCEST, PRECUS, PREVEN,"
                          " ESTMIN, ESTMAX, ESTATU, UNIPRO) VALUES (?,?,?,?,?,?,?,?,?,?)");
    Statement counter(db, "INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?,?)");
    Statement movement(db, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV,"
                           " VLRMOV, PREMED, ESTATU, DOCORI, SEQDOC)"
                           " VALUES (?,?,?,?,?,?,?,?,?,?,?)");

    // Dates over five years, as ISO text.
    constexpr int days = 5 * 365;
    std::vector<std::string> dates;
    const QDate firstDay(2020, 1, 1);
    for (int d = 0; d < days; ++d)
        dates.push_back(firstDay.addDays(d).toString(Qt::ISODate).toStdString());

    const std::string entry = "Entrada";
    const std::string exit = "Saída";
    const std::string ordinary = "Movimento";
    const std::string adjustment = "Acerto";

    std::mt19937 random(20240611);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    long written = 0;
    long invoice = 1000;
    for (int n = 1; n <= kProducts; ++n) {
        const std::string code = productCode(n);
        const int count = movementCount(n);
        const double basePrice = uniform(100, 50000) / 100.0;

        double balance = 0;
        double average = 0;
        double lastEntryPrice = 0;
        double lastExitPrice = 0;
        for (int seq = 1; seq <= count; ++seq) {
            const bool isEntry = balance < 1 || uniform(0, 99) < 55;
            const bool isAdjustment = uniform(0, 99) < 5;
            double quantity;
            double value;
            if (isEntry) {
                quantity = uniform(1, 50);
                const double unit = round2(basePrice * uniform(90, 110) / 100.0);
                value = round2(quantity * unit);
                average = round4((balance * average + value) / (balance + quantity));
                balance += quantity;
                lastEntryPrice = unit;
            } else {
                quantity = uniform(1, std::min(int(balance), 30));
                const double unit = round2(basePrice * 1.4);
                value = round2(quantity * unit);
                balance -= quantity;
                lastExitPrice = unit;
            }
            const long day = long(seq - 1) * days / count;

            movement.text(1, code);
            movement.integer(2, seq);
            movement.text(3, dates[std::size_t(day)]);
            movement.text(4, isEntry ? entry : exit);
            movement.text(5, isAdjustment ? adjustment : ordinary);
            movement.number(6, quantity);
            movement.number(7, value);
            movement.number(8, average);
            movement.number(9, balance);
            movement.text(10, isAdjustment ? "INV" + std::to_string(seq)
                                           : "NF" + std::to_string(++invoice));
            movement.number(11, 1);
            movement.run();
            ++written;
        }

        char location[32];
        std::snprintf(location, sizeof location, "%c%c%02d%02d", 'A' + n % 26, n % 2 ? 'D' : 'E',
                      n % 40 + 1, n % 8 + 1);
        product.text(1, code);
        product.text(2, "PRODUTO " + code.substr(1));
        product.text(3, groups[std::size_t(n % kGroups)]);
        product.text(4, location);
        product.number(5, lastEntryPrice);
        product.number(6, lastExitPrice);
        product.number(7, 5);
        product.number(8, 100);
        product.number(9, balance);
        product.text(10, "UN");
        product.run();

        counter.text(1, code);
        counter.integer(2, count);
        counter.run();
    }
    if (written != kMovements)
        throw std::logic_error("wrong number of movements generated");

    db.exec("COMMIT");
}

void generate(const fs::path& file) {
    const fs::path work = file.string() + ".generating";
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(work.string() + suffix);

    // The data layer creates the file with its eight tables, as on a first run.
    { orvela::Database created(QString::fromStdString(work.string())); }
    fillDatabase(work.string());

    // Renamed only when complete and closed, so an interrupted run is not reused.
    for (const char* suffix : {"-journal", "-wal"})
        if (fs::exists(work.string() + suffix))
            throw std::runtime_error("generated database left a " + std::string(suffix) +
                                     " file behind");
    fs::remove(work.string() + "-shm");
    fs::rename(work, file);
}

// Generates in a child process, so the parent measures a process that never
// held the generation's memory.
bool generateInChild(const fs::path& file) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    if (pid == 0) {
        int status = 0;
        try {
            generate(file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error generating %s: %s\n", file.c_str(), e.what());
            status = 1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        std::perror("waitpid");
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Measurement (orvela's classes only) -----------------------------------

struct Memory {
    double rssMb = 0;
    double peakMb = 0;
};

Memory residentMemory() {
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kb = 0;
        if (key == "VmRSS:" && status >> kb)
            memory.rssMb = kb / 1024.0;
        else if (key == "VmHWM:" && status >> kb)
            memory.peakMb = kb / 1024.0;
        status.ignore(1 << 20, '\n');
    }
    return memory;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

void printMemory(const char* when, const Memory& memory) {
    std::printf("resident memory %s: %.1f MB  %s (target < %.0f MB)\n", when, memory.rssMb,
                verdict(memory.rssMb < kMemoryTargetMb), kMemoryTargetMb);
    std::printf("peak resident memory %s: %.1f MB  %s (target < %.0f MB)\n", when, memory.peakMb,
                verdict(memory.peakMb < kMemoryTargetMb), kMemoryTargetMb);
}

void measure(const fs::path& file) {
    auto start = Clock::now();
    orvela::Database db(QString::fromStdString(file.string()));
    const double connectSeconds = secondsSince(start);

    orvela::Table movements(db, QStringLiteral("EST250"));
    orvela::Table products(db, QStringLiteral("PRO075"));
    start = Clock::now();
    movements.open();
    const double movementsSeconds = secondsSince(start);
    start = Clock::now();
    products.open();
    const double productsSeconds = secondsSince(start);
    const double bothSeconds = movementsSeconds + productsSeconds;
    const Memory afterOpen = residentMemory();

    start = Clock::now();
    movements.first();
    for (int i = 0; i < kWalkSteps; ++i)
        movements.next();
    const QString walkedTo = movements.field(0).text();
    movements.last();
    const double walkSeconds = secondsSince(start);
    const QString lastCode = movements.field(0).text();
    const Memory afterWalk = residentMemory();

    std::printf("connect: %.3f s\n", connectSeconds);
    std::printf("open EST250: %.3f s\n", movementsSeconds);
    std::printf("open PRO075: %.3f s\n", productsSeconds);
    std::printf("open EST250 + PRO075: %.3f s  %s (target < %.1f s)\n", bothSeconds,
                verdict(bothSeconds < kOpenTargetSeconds), kOpenTargetSeconds);
    printMemory("after opening", afterOpen);
    std::printf("walk EST250 (first, %d x next, last): %.3f s (at %s, last %s)\n", kWalkSteps,
                walkSeconds, qPrintable(walkedTo), qPrintable(lastCode));
    printMemory("after walking", afterWalk);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-data";
    const fs::path file = dir / orvela::kDatabaseFileName;
    try {
        fs::create_directories(dir);
        if (!fs::exists(file)) {
            std::printf("generating %s (%d products, %ld movements)...\n", file.c_str(), kProducts,
                        kMovements);
            const auto start = Clock::now();
            if (!generateInChild(file))
                return 1;
            std::printf("generated in %.1f s\n", secondsSince(start));
        }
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
