#pragma once

// The same reads and writes as the program's, through libpq alone: the
// baselines of the server rows.

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvela::bench {

class PlainServer {
public:
    explicit PlainServer(const std::string& connection)
        : m_conn(PQconnectdb(connection.c_str())) {
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("server: ") + PQerrorMessage(m_conn.get()));
    }

    /// Runs `sql` with text parameters ($1, $2, ...); the first value of the
    /// first row, empty when none.
    std::string exec(const std::string& sql, const std::vector<std::string>& params = {}) {
        std::vector<const char*> values;
        for (const std::string& p : params)
            values.push_back(p.c_str());
        Result r(PQexecParams(m_conn.get(), sql.c_str(), int(values.size()), nullptr, values.data(),
                              nullptr, nullptr, 0));
        check(r.get(), sql);
        return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : std::string();
    }

    /// Reads up to `limit` rows (all when negative) one at a time, each value
    /// taken as a grid takes it; the number of rows.
    long long readRows(const std::string& sql, long long limit = -1) {
        const std::string text = limit < 0 ? sql : sql + " LIMIT " + std::to_string(limit);
        if (!PQsendQuery(m_conn.get(), text.c_str()) || !PQsetSingleRowMode(m_conn.get()))
            throw std::runtime_error(PQerrorMessage(m_conn.get()));
        long long rows = 0;
        while (PGresult* raw = PQgetResult(m_conn.get())) {
            Result r(raw);
            if (PQresultStatus(raw) == PGRES_SINGLE_TUPLE) {
                ++rows;
                for (int c = 0; c < PQnfields(raw); ++c)
                    m_taken += std::string(PQgetvalue(raw, 0, c)).size();
            } else {
                check(raw, text);
            }
        }
        return rows;
    }

private:
    struct Closer {
        void operator()(PGconn* c) const { PQfinish(c); }
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, Closer>;

    void check(PGresult* r, const std::string& sql) {
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE)
            throw std::runtime_error(sql + ": " + PQerrorMessage(m_conn.get()));
    }

    std::unique_ptr<PGconn, Closer> m_conn;
    size_t m_taken = 0; ///< bytes of the values read, so the reading is not left out
};

} // namespace orvela::bench
