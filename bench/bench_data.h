#pragma once

// What the benchmarks share: the large database they measure and the
// helpers they time and report with.

#include <QString>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace orvela::bench {

constexpr int kProducts = 100'000;
constexpr long kMovements = 1'000'000;
/// Movements of kBusyProduct; the other products share the rest evenly.
constexpr int kBusyMovements = 100'000;
inline const QString kBusyProduct = QStringLiteral("P000001");

/// The size of a generated database. The first product gets `busyMovements`
/// movements; the others share the rest evenly.
struct Scale {
    int products = kProducts;
    long movements = kMovements;
    int busyMovements = kBusyMovements;
    int groups = 40;
    /// Items of the open inventory kOpenInventory, the first products.
    int inventoryItems = kProducts;
    /// Counts waiting in the pool, for products other than every tenth.
    int poolCounts = kProducts / 10 * 9;
};

/// The open inventory a generated database holds, item per product.
inline const QString kOpenInventory = QStringLiteral("INV-ABERTO");

/// Builds the large database at `file`. The data layer creates it with its
/// tables, as on a first run; raw SQLite fills it. It is renamed into place
/// only when complete and closed, so an interrupted run is not reused.
/// Balances and averages are the ones the program computes, so that an
/// unchanged history recalculates without rewriting anything.
void generate(const std::filesystem::path& file, const Scale& scale = {});

/// A collector file with one line per product of `scale`, "code;quantity",
/// lines ending in CR LF. Most quantities differ from the balance.
void writeCollectorFile(const std::filesystem::path& file, const Scale& scale = {});

/// "P000001" for 1.
std::string productCode(int n);

// ---- Measurement -------------------------------------------------------------

struct Times {
    double wallMs = 0;
    double cpuMs = 0;
};

/// Wall-clock and process CPU time since it was made.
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
    double wallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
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

inline const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

struct Memory {
    double rssMb = 0;  ///< resident now
    double peakMb = 0; ///< the most resident so far
};

/// The process's resident memory, from /proc/self/status.
Memory residentMemory();

} // namespace orvela::bench
