// The benchmark suite: generates (once, from a fixed seed) a large database
// and a collector file of the size asked for, then times every operation of
// the program on it beside plain SQLite doing the same rows, and prints one
// row per operation with its median, baseline, ratio, peak memory, target
// and verdict. It reports and does not gate: it exits 0 whenever it could
// measure.
//
// Usage: orvela_bench [--products N] [--movements N] [--runs N] [--dir DIR]
//                     [--only GROUP,...] [--markdown FILE]
//                     [--engine sqlite|postgresql --connection LIBPQ-KEYWORDS]
// Groups: open, movements, reports, accountant, inventory, window.

#include "suite.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace orvela::bench;

namespace orvela::bench {

Times median(std::vector<Times> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end(),
              [](const Times& a, const Times& b) { return a.wallMs < b.wallMs; });
    return samples[samples.size() / 2];
}

void resetPeakMemory() {
    // "5" resets the peak resident size the kernel keeps for the process.
    std::ofstream("/proc/self/clear_refs") << "5";
}

fs::path workingCopy(const Context& context, const std::string& name) {
    const fs::path copy = context.dir / name;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(copy.string() + suffix);
    fs::copy_file(context.database, copy);
    return copy;
}

Row timedRow(const std::string& name, double targetMs) {
    Row row;
    row.name = name;
    row.targetMs = targetMs;
    row.maxMb = kMemoryTargetMb;
    return row;
}

Row notBuilt(const std::string& name, const std::string& note) {
    Row row;
    row.name = name;
    row.built = false;
    row.note = note;
    return row;
}

} // namespace orvela::bench

namespace {

// ---- Rows between processes --------------------------------------------------

std::string clean(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return text;
}

std::string serialize(const Row& r) {
    std::ostringstream out;
    out << clean(r.name) << '\t' << r.built << '\t' << r.runs << '\t' << r.wallMs << '\t' << r.cpuMs
        << '\t' << r.baselineMs << '\t' << r.peakMb << '\t' << r.targetMs << '\t' << r.maxMb << '\t'
        << r.maxRatio << '\t' << clean(r.note) << '\n';
    return out.str();
}

Row deserialize(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    parts.resize(11);
    Row r;
    r.name = parts[0];
    r.built = parts[1] == "1";
    r.runs = std::atoi(parts[2].c_str());
    r.wallMs = std::atof(parts[3].c_str());
    r.cpuMs = std::atof(parts[4].c_str());
    r.baselineMs = std::atof(parts[5].c_str());
    r.peakMb = std::atof(parts[6].c_str());
    r.targetMs = std::atof(parts[7].c_str());
    r.maxMb = std::atof(parts[8].c_str());
    r.maxRatio = std::atof(parts[9].c_str());
    r.note = parts[10];
    return r;
}

using Group = std::function<std::vector<Row>()>;

// Runs a group in a child process and reads its rows back through a pipe.
std::vector<Row> runInChild(const std::string& name, const Group& group) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        close(fds[0]);
        int status = 0;
        try {
            std::string text;
            for (const Row& row : group())
                text += serialize(row);
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error in group %s: %s\n", name.c_str(), e.what());
            status = 1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        close(fds[1]);
        _exit(status);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<Row> rows;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            rows.push_back(deserialize(line));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Row failed;
        failed.name = "group " + name;
        failed.built = false;
        failed.failed = true;
        failed.note = "see the messages above";
        rows.push_back(failed);
    }
    return rows;
}

// ---- The table -------------------------------------------------------------

bool isOver(const Row& r) {
    const double maxRatio = r.maxRatio > 0 ? r.maxRatio : r.targetMs < 0 ? kMaxRatio : -1;
    if (r.targetMs >= 0 && r.wallMs > r.targetMs)
        return true;
    if (maxRatio > 0 && r.baselineMs > 0 && r.wallMs / r.baselineMs > maxRatio)
        return true;
    return r.maxMb > 0 && r.peakMb > r.maxMb;
}

std::string seconds(double ms) {
    if (ms < 0)
        return "-";
    char buffer[32];
    if (ms < 10)
        std::snprintf(buffer, sizeof buffer, "%.2f ms", ms);
    else if (ms < 1000)
        std::snprintf(buffer, sizeof buffer, "%.0f ms", ms);
    else
        std::snprintf(buffer, sizeof buffer, "%.2f s", ms / 1000);
    return buffer;
}

std::string cellsOf(const Row& r, const char* separator) {
    auto join = [&](std::initializer_list<std::string> cells) {
        std::string line;
        for (const std::string& c : cells)
            line += (line.empty() ? "" : separator) + c;
        return line;
    };
    if (!r.built)
        return join(
            {r.name, "-", "-", "-", "-", "-", "-", r.failed ? "failed" : "not built", r.note});
    char ratio[32] = "-";
    if (r.baselineMs > 0)
        std::snprintf(ratio, sizeof ratio, "%.1f", r.wallMs / r.baselineMs);
    char peak[32] = "-";
    if (r.peakMb >= 0)
        std::snprintf(peak, sizeof peak, "%.0f MB", r.peakMb);
    std::string target;
    if (r.maxRatio > 0 || r.targetMs < 0) {
        char ratioTarget[32];
        std::snprintf(ratioTarget, sizeof ratioTarget, "ratio <= %g",
                      r.maxRatio > 0 ? r.maxRatio : kMaxRatio);
        target = ratioTarget;
    }
    if (r.targetMs >= 0)
        target += (target.empty() ? "< " : ", < ") + seconds(r.targetMs);
    if (r.maxMb > 0)
        target += ", < " + std::to_string(int(r.maxMb)) + " MB";
    return join({r.name, seconds(r.wallMs), seconds(r.cpuMs), seconds(r.baselineMs), ratio, peak,
                 target, isOver(r) ? "over" : "ok", r.note});
}

void printTable(const std::vector<Row>& rows, std::FILE* out) {
    std::fprintf(out, "\n%-46s | %9s | %9s | %9s | %5s | %6s | %-17s | %s\n", "operation", "median",
                 "cpu", "baseline", "ratio", "peak", "target", "verdict, note");
    for (const Row& r : rows) {
        std::vector<std::string> cells;
        std::stringstream in(cellsOf(r, "\t"));
        for (std::string c; std::getline(in, c, '\t');)
            cells.push_back(c);
        cells.resize(9);
        std::fprintf(out, "%-46s | %9s | %9s | %9s | %5s | %6s | %-17s | %s %s\n", cells[0].c_str(),
                     cells[1].c_str(), cells[2].c_str(), cells[3].c_str(), cells[4].c_str(),
                     cells[5].c_str(), cells[6].c_str(), cells[7].c_str(), cells[8].c_str());
    }
}

void writeMarkdown(const std::vector<Row>& rows, const fs::path& file, const Context& context) {
    std::ofstream out(file);
    out << "Size: " << context.scale.products << " products, " << context.scale.movements
        << " movements, " << context.runs << " runs a row (fewer for the long ones).\n\n";
    out << "| operation | median | cpu | baseline | ratio | peak memory | target | verdict | note "
           "|\n|---|---:|---:|---:|---:|---:|---|---|---|\n";
    for (const Row& r : rows)
        out << "| " << cellsOf(r, " | ") << " |\n";
}

long number(const char* text, const char* option) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value <= 0)
        throw std::invalid_argument(std::string(option) + " needs a positive number");
    return value;
}

} // namespace

int main(int argc, char** argv) {
    Context context;
    context.dir = fs::current_path() / "bench-data";
    std::string only;
    std::string engine = "sqlite";
    fs::path markdown;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value)
                throw std::invalid_argument("missing value after " + arg);
            if (arg == "--products")
                context.scale.products = int(number(value, "--products"));
            else if (arg == "--movements")
                context.scale.movements = number(value, "--movements");
            else if (arg == "--runs")
                context.runs = int(number(value, "--runs"));
            else if (arg == "--dir")
                context.dir = value;
            else if (arg == "--only")
                only = value;
            else if (arg == "--markdown")
                markdown = value;
            else if (arg == "--engine")
                engine = value;
            else if (arg == "--connection")
                context.connection = value;
            else
                throw std::invalid_argument("unknown option " + arg);
            ++i;
        }
        if (engine == "postgresql") {
            // On a server: the rows a server changes, unless told which.
            if (context.connection.empty())
                throw std::invalid_argument("--engine postgresql needs --connection");
            if (only.empty())
                only = "migration,server";
        } else if (engine != "sqlite") {
            throw std::invalid_argument("unknown engine " + engine);
        }
        Scale& s = context.scale;
        s.busyMovements = int(std::min<long>(kBusyMovements, s.movements / 10));
        s.inventoryItems = s.products;
        s.poolCounts = s.products / 10 * 9;

        fs::create_directories(context.dir);
        const std::string size = std::to_string(s.products) + "-" + std::to_string(s.movements);
        context.database = context.dir / ("ORVELA-" + size + ".mdb");
        context.collector = context.dir / ("coletor-" + std::to_string(s.products) + ".txt");
        if (!fs::exists(context.database)) {
            std::printf("generating %s (%d products, %ld movements, %d of them for %s)...\n",
                        context.database.c_str(), s.products, s.movements, s.busyMovements,
                        qPrintable(kBusyProduct));
            const Stopwatch watch;
            runInChild("generate", [&] {
                generate(context.database, s);
                return std::vector<Row>{};
            });
            if (!fs::exists(context.database))
                return 1;
            std::printf("generated in %.1f s\n", watch.wallSeconds());
        }
        if (!fs::exists(context.collector))
            writeCollectorFile(context.collector, s);
        std::printf("database: %s (%.0f MB), collector file: %s\n", context.database.c_str(),
                    double(fs::file_size(context.database)) / (1024.0 * 1024.0),
                    context.collector.c_str());

        const std::vector<std::pair<std::string, Group>> groups = {
            {"open", [&] { return openingRows(context); }},
            {"movements", [&] { return movementRows(context); }},
            {"reports", [&] { return reportRows(context); }},
            {"accountant", [&] { return accountantRows(context); }},
            {"inventory", [&] { return inventoryRows(context); }},
            {"counting", [&] { return countingRows(context); }},
            {"window", [&] { return windowRows(context, argc, argv); }},
            {"glance", [&] { return glanceRows(context, argc, argv); }},
            {"datalayer", [&] { return dataLayerRows(context); }},
            {"migration", [&] { return migrationRows(context); }},
            {"server", [&] { return serverRows(context, argc, argv); }},
        };
        std::vector<Row> rows;
        for (const auto& [name, group] : groups) {
            if (!only.empty() && ("," + only + ",").find("," + name + ",") == std::string::npos)
                continue;
            std::printf("-- %s\n", name.c_str());
            const Stopwatch watch;
            for (Row& r : runInChild(name, group)) {
                std::printf("   %s: %s\n", r.name.c_str(), seconds(r.wallMs).c_str());
                rows.push_back(std::move(r));
            }
            std::printf("   (group took %.0f s)\n", watch.wallSeconds());
        }
        // The working copies are large; the generated files stay.
        for (const fs::directory_entry& entry : fs::directory_iterator(context.dir))
            if (entry.path().filename().string().rfind("work-", 0) == 0)
                fs::remove(entry.path());
        printTable(rows, stdout);
        if (!markdown.empty())
            writeMarkdown(rows, markdown, context);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
