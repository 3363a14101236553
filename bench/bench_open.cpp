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

#include "bench_data.h"

#include "data/core/database.h"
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
