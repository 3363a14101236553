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

#include "bench_data.h"

#include "data/core/app_data.h"
#include "data/core/database.h"
#include "movements/core/movement_posting.h"
#include "movements/core/recalculation.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace orvela::bench;

namespace {

constexpr double kPostingTargetMs = 5.0;
constexpr double kRecalculationTargetMs = 1000.0;
constexpr int kRepeats = 20;

// ---- Measurement ----------------------------------------------------------------

struct PostingTimes {
    Times compute; ///< leaving the value box
    Times total;   ///< and posting the movement with its counter and product
};

/// One movement as the page enters it: insert, leave the value box, post.
PostingTimes postOne(orvela::AppData& data, orvela::MovementPosting& posting, int n,
                     const QString& code = kBusyProduct) {
    orvela::Table& movements = data.ADOTable_EST250;
    const bool entry = n % 2 == 0;
    const orvela::MovementTexts typed{code,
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
    const orvela::MovementTexts out = posting.compute(typed);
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
    orvela::MovementPosting posting(data.db(), data.ADOTable_EST250);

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
    orvela::RecalculationResult result = orvela::recalculateBalance(data.db(), kBusyProduct);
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
    result = orvela::recalculateBalance(data.db(), kBusyProduct);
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
