#pragma once

// Plain SQLite for the baselines: a connection and prepared statements, with
// no program logic between the rows and the measurement.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace orvela::bench {

class Plain {
public:
    explicit Plain(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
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
    Stmt(Plain& p, const std::string& sql)
        : m_db(p.db()) {
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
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
    int columnCount() const { return sqlite3_column_count(m_s); }
    /// Reads up to `limit` rows (all when negative), every column as a grid
    /// would, and returns how many it read.
    long long readRows(long long limit = -1) {
        long long rows = 0;
        while ((limit < 0 || rows < limit) && step()) {
            for (int c = 0; c < columnCount(); ++c)
                sqlite3_column_text(m_s, c);
            ++rows;
        }
        reset();
        return rows;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_s = nullptr;
};

} // namespace orvela::bench
