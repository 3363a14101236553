// Management reports on a large database: times the valuation by average
// price over every product (100,000 products, 1,000,000 movements) and the
// stock movement report of the product with 100,000 movements, each from the
// statement to the written file, with the part spent building the lines.
// Prints one figure per line with PASS or FAIL against the targets; it
// reports and does not gate. On a busy machine compare the CPU figures.
//
// Usage: orvela_bench_reports [DATA_DIR]   (default: ./bench-data-reports)
//
// DATA_DIR/generated.mdb is built on the first run and reused afterwards;
// each run reads a fresh copy of it, DATA_DIR/ORVELA.mdb, and writes the
// report file into DATA_DIR.

#include "bench_data.h"

#include "data/core/database.h"
#include "reports/core/management_reports.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace orvela::bench;

namespace {

constexpr double kTargetMs = 2000.0;

void report(orvela::Database& db, const QString& name, orvela::ReportFilters filters,
            const QString& dir, const char* label) {
    const Stopwatch watch;
    const orvela::LineList doc = orvela::managementReport(db, name, filters);
    const Times built = watch.elapsed();
    const QString path = orvela::reportPath(dir, QLatin1String(orvela::kHtmlReportFileName));
    orvela::saveLines(doc.lines(), path);
    const Times t = watch.elapsed();
    const Memory m = residentMemory();
    std::printf("%s: %.0f ms (cpu %.0f ms; lines built in %.0f ms, cpu %.0f ms), %lld lines, "
                "file %.1f MB, resident %.0f MB (peak %.0f MB)  %s (target < %.0f ms)\n",
                label, t.wallMs, t.cpuMs, built.wallMs, built.cpuMs, (long long)doc.lines().size(),
                double(QFileInfo(path).size()) / (1024.0 * 1024.0), m.rssMb, m.peakMb,
                verdict(t.wallMs < kTargetMs), kTargetMs);
    std::fflush(stdout);
}

void measure(const fs::path& file) {
    orvela::Database db(QString::fromStdString(file.string()), orvela::Regional::brazilian());
    const QString dir = QString::fromStdString(file.parent_path().string());
    report(db, QStringLiteral("Valorização do Estoque pelo Preço Médio"), {}, dir,
           "valuation by average price, every product");
    report(db, QStringLiteral("Movimentação de Estoque"), {.productCode = kBusyProduct}, dir,
           "movement report, one product with 100,000 movements");
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-data-reports";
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
