#pragma once

// The benchmark suite: groups of rows, each row one operation timed through
// the program beside the same rows read or written by plain SQLite.

#include "bench_data.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace orvela {
class AppData;
class MovementPosting;
} // namespace orvela

namespace orvela::bench {

/// What a group of rows works on.
struct Context {
    std::filesystem::path dir;       ///< where working copies and reports go
    std::filesystem::path database;  ///< the generated file, never written
    std::filesystem::path collector; ///< the generated collector file
    Scale scale;
    int runs = 5;
    /// A server on which the bench may create databases (libpq keywords),
    /// for the server rows; empty for none.
    std::string connection;
};

/// One line of the table. A negative time means "none".
struct Row {
    std::string name;
    bool built = true;
    bool failed = false; ///< its group stopped before it could measure
    int runs = 0;
    double wallMs = -1;     ///< median
    double cpuMs = -1;      ///< CPU time of the median run
    double baselineMs = -1; ///< median of the plain SQLite runs
    double peakMb = -1;     ///< peak resident memory while the row ran
    double targetMs = -1;   ///< absolute target
    double maxRatio = -1;   ///< ratio to the baseline; with neither target, kMaxRatio
    double maxMb = -1;      ///< memory target, when the row has one
    std::string note;
};

inline constexpr double kMaxRatio = 3.0;
inline constexpr double kMemoryTargetMb = 200.0;
inline constexpr int kScreenRows = 40;

/// The median run of `samples` (by wall time); zeros when empty.
Times median(std::vector<Times> samples);

/// Forgets the peak resident memory so far, so the next reading of the peak
/// belongs to what runs after this call.
void resetPeakMemory();

/// Copies the generated database to `name` in the context's directory,
/// replacing an older copy and its journal files.
std::filesystem::path workingCopy(const Context& context, const std::string& name);

/// A row with its absolute target and the memory target.
Row timedRow(const std::string& name, double targetMs);

/// A row whose operation the program does not have.
Row notBuilt(const std::string& name, const std::string& note = {});

// The groups; each runs in a process of its own, so memory figures belong
// to that group alone.
std::vector<Row> openingRows(const Context& context);
std::vector<Row> movementRows(const Context& context);
std::vector<Row> inventoryRows(const Context& context);
std::vector<Row> countingRows(const Context& context);
std::vector<Row> reportRows(const Context& context);
std::vector<Row> accountantRows(const Context& context);
std::vector<Row> windowRows(const Context& context, int argc, char** argv);

/// Reads rows of a statement without the program, for a baseline: the first
/// `limit` (all when negative), in one transaction.
struct PlainReader {
    std::function<void(const std::string& sql, long long limit)> firstRows;
};
/// The window started on what `open` gives, each menu page opened to its
/// first screen, and the movement grid taken to its last row; each row named
/// with `prefix` and timed beside `plain` reading the page's statement. Needs
/// a QApplication.
/// Times `runs` calls of work(i) (or work()) into `row`: the median run,
/// its CPU time and the peak memory while they ran, counted from memory
/// given back to the system first.
template <typename Work> void timeRuns(Row& row, int runs, Work&& work) {
    malloc_trim(0);
    resetPeakMemory();
    std::vector<Times> samples;
    for (int i = 0; i < runs; ++i) {
        const Stopwatch watch;
        if constexpr (std::is_invocable_v<Work, int>)
            work(i);
        else
            work();
        samples.push_back(watch.elapsed());
    }
    const Times m = median(samples);
    row.runs = runs;
    row.wallMs = m.wallMs;
    row.cpuMs = m.cpuMs;
    row.peakMb = residentMemory().peakMb;
}

/// One row timed over several runs of a step, each beside its plain baseline.
struct Step {
    explicit Step(Row r)
        : row(std::move(r)) {}
    Row row;
    std::vector<Times> program;
    std::vector<Times> plain;
    double peak = 0;

    /// Times `work` into the program's samples, with its own peak memory.
    template <typename Work> void measure(Work&& work) {
        resetPeakMemory();
        const Stopwatch watch;
        work();
        program.push_back(watch.elapsed());
        peak = std::max(peak, residentMemory().peakMb);
    }
    template <typename Work> void baseline(Work&& work) {
        const Stopwatch watch;
        work();
        plain.push_back(watch.elapsed());
    }
    /// With `maxRatio`, the target is that many times the baseline of this run.
    Row finish(double maxRatio = -1) {
        const Times m = median(program);
        row.runs = int(program.size());
        row.wallMs = m.wallMs;
        row.cpuMs = m.cpuMs;
        row.peakMb = peak;
        row.baselineMs = median(plain).wallMs;
        if (maxRatio > 0 && row.baselineMs > 0) {
            row.targetMs = maxRatio * row.baselineMs;
            row.note += (row.note.empty() ? "" : "; ") + std::string("target: ratio <= ") +
                        std::to_string(int(maxRatio));
        }
        return row;
    }
};

/// 100000 as "100,000".
std::string thousands(long n);

/// One movement of `code` entered as the movement page enters it (an entry
/// when n is even, else an exit), 3 units valued 45,5.
void postOne(orvela::AppData& data, orvela::MovementPosting& posting, int n, const QString& code);

/// Rows on a database server: the generated file migrated into a database of
/// its own on the server context.connection names, then the page tour and a
/// posting there, beside libpq alone.
std::vector<Row> serverRows(const Context& context, int argc, char** argv);

std::vector<Row> pageTourRows(const Context& context,
                              const std::function<std::unique_ptr<orvela::AppData>()>& open,
                              const PlainReader& plain, const std::string& prefix);
std::vector<Row> glanceRows(const Context& context, int argc, char** argv);
std::vector<Row> dataLayerRows(const Context& context);
std::vector<Row> migrationRows(const Context& context);

} // namespace orvela::bench
