#include "bench_data.h"

#include "data/core/database.h"
#include "data/core/value_text.h"

#include <QDate>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace orvela::bench {

namespace {

// ---- Raw SQLite ----------------------------------------------------------------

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
    void null(int i) { sqlite3_bind_null(m_stmt, i); }
    void run() {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// ---- Contents ------------------------------------------------------------------

// Movements of product n (1-based); they add up to scale.movements.
int movementCount(const Scale& scale, int n) {
    if (n == 1)
        return scale.busyMovements;
    const long rest = scale.movements - scale.busyMovements;
    const long others = scale.products - 1;
    const long before = rest * (n - 2) / others;
    const long upTo = rest * (n - 1) / others;
    return int(upTo - before);
}

std::string groupName(const Scale& scale, int n) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "GRUPO %02d", (n - 1) % scale.groups + 1);
    return buffer;
}

// Balances and averages as the program computes them, through their texts,
// so that a recalculation of an unchanged history finds nothing to rewrite.
double roundTrip(double value) {
    const Regional regional = Regional::brazilian();
    return parseNumber(formatNumber(value, regional), regional);
}

void fillDatabase(const std::string& path, const Scale& scale) {
    Db db(path);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -262144");
    db.exec("BEGIN IMMEDIATE");
    Insert product(db, "INSERT INTO PRO075 (CODPRO, DESPRO, GRUEST, LOCEST, PRECUS, PREVEN,"
                       " ESTMIN, ESTMAX, ESTATU, UNIPRO) VALUES (?,?,?,?,?,?,?,?,?,?)");
    Insert counter(db, "INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?,?)");
    Insert group(db, "INSERT INTO GRU075 (GRUEST) VALUES (?)");
    Insert item(db, "INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV)"
                    " VALUES (?,?,?,0,0,0)");
    Insert count(db, "INSERT INTO EST265 (CODPRO, QTDCON) VALUES (?,?)");
    Insert fiscal(db, "INSERT INTO PRO076 (CODPRO, TIPITE, CODNCM, CODCES) VALUES (?,?,?,?)");
    for (int g = 1; g <= scale.groups; ++g) {
        group.text(1, groupName(scale, g));
        group.run();
    }
    db.exec("INSERT INTO EST260 (CODINV, DATENT, OBSINV, SITINV)"
            " VALUES ('INV-ABERTO', '2024-12-31', '', 'Aberto')");
    int pooled = 0;
    Insert movement(db, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV,"
                        " VLRMOV, PREMED, ESTATU, DOCORI, SEQDOC) VALUES (?,?,?,?,?,?,?,?,?,?,?)");

    // Dates over five years, as ISO text.
    constexpr int days = 5 * 365;
    std::vector<std::string> dates;
    for (int d = 0; d < days; ++d)
        dates.push_back(QDate(2020, 1, 1).addDays(d).toString(Qt::ISODate).toStdString());

    std::mt19937 random(20240611);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    long written = 0;
    long invoice = 1000;
    for (int n = 1; n <= scale.products; ++n) {
        const std::string code = productCode(n);
        const int movements = movementCount(scale, n);
        const double basePrice = uniform(100, 50000) / 100.0;
        double balance = 0;
        double average = 0;
        double cost = 0;
        double sale = 0;
        for (int seq = 1; seq <= movements; ++seq) {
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
            movement.text(3, dates[std::size_t(long(seq - 1) * days / movements)]);
            movement.text(4, entry ? "Entrada" : "Saída");
            movement.text(5, "Movimento");
            movement.number(6, quantity);
            movement.number(7, value);
            movement.number(8, average);
            movement.number(9, balance);
            movement.text(10, "NF" + std::to_string(++invoice));
            movement.number(11, 1);
            movement.run();
            ++written;
        }
        product.text(1, code);
        product.text(2, "PRODUTO " + code.substr(1));
        product.text(3, groupName(scale, n));
        product.text(4, "AD0101");
        product.number(5, cost);
        product.number(6, sale);
        product.number(7, 5);
        product.number(8, 100);
        product.number(9, balance);
        product.text(10, "UN");
        product.run();
        counter.text(1, code);
        counter.integer(2, movements);
        counter.run();
        // Item data for most products, as a shop that filled them in.
        if (n % 8 != 0) {
            fiscal.text(1, code);
            fiscal.text(2, n % 50 == 0 ? "07" : "00");
            fiscal.text(3, std::to_string(84000000 + n % 1000000));
            if (n % 4 == 0)
                fiscal.text(4, std::to_string(1000000 + n % 999999));
            else
                fiscal.null(4);
            fiscal.run();
        }
        if (n <= scale.inventoryItems) {
            item.text(1, "INV-ABERTO");
            item.text(2, code);
            item.number(3, balance);
            item.run();
        }
        if (n % 10 != 0 && pooled < scale.poolCounts) {
            count.text(1, code);
            count.number(2, double(n % 89));
            count.run();
            ++pooled;
        }
    }
    if (written != scale.movements)
        throw std::logic_error("wrong number of movements generated");
    db.exec("COMMIT");
}

} // namespace

std::string productCode(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "P%06d", n);
    return buffer;
}

void generate(const fs::path& file, const Scale& scale) {
    if (scale.products < 2 || scale.busyMovements < 1 || scale.groups < 1 ||
        scale.movements - scale.busyMovements < scale.products - 1)
        throw std::invalid_argument("too few products or movements to generate");
    const fs::path work = file.string() + ".generating";
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(work.string() + suffix);
    { Database created(QString::fromStdString(work.string())); }
    fillDatabase(work.string(), scale);
    for (const char* suffix : {"-journal", "-wal"})
        if (fs::exists(work.string() + suffix))
            throw std::runtime_error("generated database left a " + std::string(suffix) +
                                     " file behind");
    fs::remove(work.string() + "-shm");
    fs::rename(work, file);
}

void writeCollectorFile(const fs::path& file, const Scale& scale) {
    const fs::path work = file.string() + ".writing";
    {
        std::ofstream out(work, std::ios::binary);
        for (int n = 1; n <= scale.products; ++n)
            out << productCode(n) << ';' << (n % 97) << (n % 3 == 0 ? ",5" : "") << "\r\n";
        if (!out)
            throw std::runtime_error("cannot write " + work.string());
    }
    fs::rename(work, file);
}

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

} // namespace orvela::bench
