// Opening a large database: times the opening of the movement and product
// tables and of the movement query with its first screen of rows, moving to
// its last row, and reports the process's resident memory after each. Prints one figure per line,
// with PASS or FAIL against the targets; it reports and does not gate, so it exits 0 whenever it
// could measure.
//
// Usage: orvela_bench_open [DATA_DIR]   (default: ./bench-data)
//
// DATA_DIR/ORVELA.mdb is generated on the first run (100,000 products,
// 1,000,000 movements, 100,000 of them for product "P000001") and reused
// afterwards; delete it to generate it again.

#include "bench_data.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/schema.h"
#include "data/core/table.h"

#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace orvela::bench;

namespace {

constexpr int kWalkSteps = 1'000;

constexpr double kOpenTargetSeconds = 0.5;
constexpr double kMemoryTargetMb = 200.0;
constexpr double kQueryOpenTargetSeconds = 0.2;
constexpr double kQueryLastTargetSeconds = 1.0;
constexpr int kScreenRows = 40;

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

void printMemory(const char* when, const Memory& memory) {
    std::printf("resident memory %s: %.1f MB  %s (target < %.0f MB)\n", when, memory.rssMb,
                verdict(memory.rssMb < kMemoryTargetMb), kMemoryTargetMb);
    std::printf("peak resident memory %s: %.1f MB  %s (target < %.0f MB)\n", when, memory.peakMb,
                verdict(memory.peakMb < kMemoryTargetMb), kMemoryTargetMb);
}

void measure(const fs::path& file) {
    Stopwatch watch;
    orvela::Database db(QString::fromStdString(file.string()));
    const double connectSeconds = watch.wallSeconds();

    orvela::Table movements(db, QStringLiteral("EST250"));
    orvela::Table products(db, QStringLiteral("PRO075"));
    watch = Stopwatch();
    movements.open();
    const double movementsSeconds = watch.wallSeconds();
    watch = Stopwatch();
    products.open();
    const double productsSeconds = watch.wallSeconds();
    const double bothSeconds = movementsSeconds + productsSeconds;
    const Memory afterOpen = residentMemory();

    watch = Stopwatch();
    movements.first();
    for (int i = 0; i < kWalkSteps; ++i)
        movements.next();
    const QString walkedTo = movements.field(0).text();
    movements.last();
    const double walkSeconds = watch.wallSeconds();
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
    movements.close();
    products.close();
}

// The movement query as its page opens it: every movement with its product,
// by code, sequence and date; then a screen of rows as a grid shows them.
void measureMovementQuery(const fs::path& file) {
    orvela::Database db(QString::fromStdString(file.string()));
    orvela::Query query(db);
    query.setSql({QStringLiteral("select EST250.Codpro, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, "
                                 "QTDMOV, EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "),
                  QStringLiteral(" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO order "
                                 "by 1, 3,4")});
    auto showScreen = [&](qsizetype from) {
        qsizetype shown = 0;
        for (qsizetype row = from; row < from + kScreenRows; ++row)
            for (int f = 0; f < query.fieldCount(); ++f)
                shown += query.textAt(row, f).size();
        return shown;
    };
    Stopwatch watch;
    query.open();
    showScreen(0);
    const double openSeconds = watch.wallSeconds();
    const Memory afterOpen = residentMemory();

    watch = Stopwatch();
    query.last();
    const qsizetype count = query.recordCount();
    showScreen(count - kScreenRows);
    const double lastSeconds = watch.wallSeconds();
    const double lastCpuSeconds = watch.elapsed().cpuMs / 1000.0;
    const Memory afterLast = residentMemory();

    watch = Stopwatch();
    query.first();
    const bool found = query.locate(QStringLiteral("Codpro"), QStringLiteral("P050000"));
    const double locateSeconds = watch.wallSeconds();

    std::printf("movement query: open and first %d rows: %.3f s  %s (target < %.1f s)\n",
                kScreenRows, openSeconds, verdict(openSeconds < kQueryOpenTargetSeconds),
                kQueryOpenTargetSeconds);
    printMemory("after opening the movement query", afterOpen);
    // CPU time too: on a shared machine the wall-clock figure also holds the
    // time other processes had the processor.
    std::printf("movement query: last row of %lld and its screen: %.3f s (cpu %.3f s)  %s "
                "(target < %.1f s)\n",
                static_cast<long long>(count), lastSeconds, lastCpuSeconds,
                verdict(lastSeconds < kQueryLastTargetSeconds), kQueryLastTargetSeconds);
    printMemory("at the last row of the movement query", afterLast);
    std::printf("movement query: locate P050000 from the first row: %.3f s (%s)\n", locateSeconds,
                found ? "found" : "not found");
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
            const Stopwatch watch;
            if (!generateInChild(file))
                return 1;
            std::printf("generated in %.1f s\n", watch.wallSeconds());
        }
        std::printf("database: %s (%.1f MB)\n", file.c_str(),
                    double(fs::file_size(file)) / (1024.0 * 1024.0));
        std::fflush(stdout);
        measure(file);
        measureMovementQuery(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
