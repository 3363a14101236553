// Who may include what (docs/ARCHITECTURE.md): every #include of every file
// under src/ is checked against one table of folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kAreas = {"registers", "movements", "inventory", "queries",
                                         "reports",   "invoices",  "backup"};

// A file's folder is the first two parts of its path below src/ ("data/core",
// "movements/ui"); app/main.cpp is in "app". AREA stands for any area; CORE
// is data/core and every area's core; OWN the file's own area. The first row
// that matches a folder is its rule; a folder with no row is refused.
struct Rule {
    const char* folder;
    const char* mayInclude;
};
const Rule kRules[] = {
    {"data/core", "data/core"},
    {"data/sqlite", "data/core data/sqlite"},
    {"data/postgres", "data/core data/postgres"},
    {"backup/core", "CORE data/sqlite"},
    {"AREA/core", "CORE"},
    {"data/common", "CORE data/common"},
    {"data/ui", "CORE data/common data/ui"},
    {"widgets/ui", "CORE data/common data/ui widgets/ui"},
    {"AREA/ui", "CORE data/common data/ui widgets/ui OWN/ui"},
    {"app/ui", "ANY"},
    {"app", "ANY"},
};

// An outside library's header, and the files (a pattern of their path below
// src/) that alone may include it.
const Rule kLibraries[] = {
    {"sqlite3.h", "data/sqlite/.*"},
    {"libpq-fe.h", "data/postgres/.*"},
    {"xlsxwriter.h", "reports/core/xlsx_export\\.cpp"},
    {"zint.h", "queries/ui/shelf_label_sheet\\.cpp"},
};

bool isArea(const std::string& name) {
    return std::find(kAreas.begin(), kAreas.end(), name) != kAreas.end();
}

std::string folderOf(const fs::path& path) {
    auto part = path.begin();
    std::string folder = part->string();
    if (++part != path.end() && std::next(part) != path.end())
        folder += '/' + part->string();
    return folder;
}

bool matches(const std::string& pattern, const std::string& folder, const std::string& area) {
    const auto slash = pattern.find('/');
    if (pattern.starts_with("AREA/"))
        return isArea(area) && folder == area + pattern.substr(slash);
    if (pattern.starts_with("OWN/"))
        return folder == area + pattern.substr(slash);
    if (pattern == "CORE")
        return folder == "data/core" ||
               (folder.ends_with("/core") && isArea(folder.substr(0, folder.find('/'))));
    return pattern == "ANY" || pattern == folder;
}

/// Empty when `file` (a path below src/) may include `included` (as written
/// in its #include "..."), else the rule it breaks.
std::string brokenRule(const fs::path& file, const std::string& included) {
    const fs::path target = included.find('/') == std::string::npos || included.starts_with(".")
                                ? (file.parent_path() / included).lexically_normal()
                                : fs::path(included);
    const std::string from = folderOf(file), to = folderOf(target);
    const std::string area = from.substr(0, from.find('/'));
    for (const Rule& rule : kRules) {
        if (!matches(rule.folder, from, area))
            continue;
        std::istringstream allowed(rule.mayInclude);
        for (std::string pattern; allowed >> pattern;)
            if (matches(pattern, to, area))
                return {};
        return std::string(rule.folder) + " may include only " + rule.mayInclude;
    }
    return "the folder " + from + " has no row in the table of who may include what";
}

std::string brokenLibraryRule(const fs::path& file, const std::string& header) {
    for (const Rule& library : kLibraries)
        if (header == library.folder &&
            !std::regex_match(file.generic_string(), std::regex(library.mayInclude)))
            return header + " only in " + library.mayInclude;
    return {};
}

struct Case {
    const char* file;
    const char* included;
    bool allowed;
};

class IncludeRule : public testing::TestWithParam<Case> {};

TEST_P(IncludeRule, IsDecidedByTheTable) {
    const Case& c = GetParam();
    EXPECT_EQ(brokenRule(c.file, c.included).empty(), c.allowed)
        << c.file << " includes " << c.included;
}

INSTANTIATE_TEST_SUITE_P(Folders, IncludeRule,
                         testing::Values(Case{"data/core/a.cpp", "data/core/b.h", true},
                                         Case{"data/core/a.cpp", "data/sqlite/b.h", false},
                                         Case{"data/sqlite/a.cpp", "b.h", true},
                                         Case{"data/sqlite/a.cpp", "data/postgres/b.h", false},
                                         Case{"backup/core/a.cpp", "data/sqlite/b.h", true},
                                         Case{"backup/core/a.cpp", "data/postgres/b.h", false},
                                         Case{"inventory/core/a.cpp", "data/sqlite/b.h", false},
                                         Case{"reports/core/a.cpp", "queries/core/b.h", true},
                                         Case{"reports/core/a.cpp", "data/common/b.h", false},
                                         Case{"data/common/a.cpp", "movements/core/b.h", true},
                                         Case{"data/common/a.cpp", "data/ui/b.h", false},
                                         Case{"data/ui/a.cpp", "data/common/b.h", true},
                                         Case{"data/ui/a.cpp", "widgets/ui/b.h", false},
                                         Case{"data/ui/a.cpp", "backup/ui/b.h", false},
                                         Case{"widgets/ui/a.cpp", "app/ui/b.h", false},
                                         Case{"queries/ui/a.cpp", "../ui/b.h", true},
                                         Case{"queries/ui/a.cpp", "registers/ui/b.h", false},
                                         Case{"queries/ui/a.cpp", "data/postgres/b.h", false},
                                         Case{"app/ui/a.cpp", "data/postgres/b.h", true},
                                         Case{"app/main.cpp", "queries/ui/b.h", true},
                                         Case{"tools/x/a.cpp", "data/core/b.h", false}));

TEST(IncludeRules, EveryIncludeUnderSrcKeepsTheTable) {
    const fs::path src = fs::path(ORVELA_CORE_TESTS_DIR) / ".." / ".." / "src";
    const std::regex include(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
    int files = 0;
    std::string broken;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        ++files;
        const fs::path file = entry.path().lexically_relative(src);
        std::ifstream in(entry.path());
        std::smatch m;
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string why =
                m[1] == "\"" ? brokenRule(file, m[2]) : brokenLibraryRule(file, m[2]);
            if (!why.empty())
                broken += "src/" + file.generic_string() + ":" + std::to_string(number) +
                          ": includes " + m[2].str() + "; " + why + "\n";
        }
    }
    EXPECT_GT(files, 100) << "src/ not found at " << src;
    EXPECT_EQ(broken, "");
}

} // namespace
