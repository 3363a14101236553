#include "harness.h"

#include "data/core/errors.h"
#include "data/core/value_text.h"

#include <QFile>
#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace orvela::reliability {

// ---- Processes --------------------------------------------------------------

Child::Child(const std::function<void()>& body) {
    std::fflush(nullptr); // nothing buffered in the parent is written twice
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        int code = 0;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 3;
        } catch (...) {
            code = 3;
        }
        std::fflush(nullptr);
        // No destructors and no test framework teardown in the child.
        ::_exit(code);
    }
}

Child::~Child() {
    if (!m_status) {
        kill();
        wait();
    }
}

void Child::kill() {
    if (!m_status)
        ::kill(m_pid, SIGKILL);
}

int Child::wait() {
    if (m_status)
        return *m_status;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return *m_status;
}

StartGate::StartGate() {
    if (::pipe(m_fd) != 0)
        throw std::runtime_error("pipe failed");
}

StartGate::~StartGate() {
    for (int fd : m_fd)
        if (fd >= 0)
            ::close(fd);
}

void StartGate::waitOpen() {
    ::close(m_fd[1]);
    m_fd[1] = -1;
    char c;
    while (::read(m_fd[0], &c, 1) < 0 && errno == EINTR) {
    }
}

void StartGate::open() {
    // Closing the write end wakes every child at once with end of file.
    ::close(m_fd[1]);
    m_fd[1] = -1;
}

void appendLine(const QString& path, const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open the log");
    const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
    if (n != bytes.size())
        throw std::runtime_error("cannot write the log");
}

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // A line cut by the kill has no line end and is not a whole record.
    lines.removeLast();
    return lines;
}

namespace {
std::mt19937& generator() {
    static std::mt19937 gen = [] {
        unsigned seed = std::random_device{}();
        if (const char* fixed = std::getenv("ORVELA_RELIABILITY_SEED"))
            seed = unsigned(std::strtoul(fixed, nullptr, 10));
        std::printf("random seed: %u (ORVELA_RELIABILITY_SEED)\n", seed);
        return std::mt19937(seed);
    }();
    return gen;
}
} // namespace

int randomBetween(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(generator());
}

int killsPerScenario(int fallback) {
    if (const char* n = std::getenv("ORVELA_CRASH_KILLS"))
        return std::max(1, std::atoi(n));
    return fallback;
}

// ---- Posting ----------------------------------------------------------------

MovementTexts postMovement(AppData& data, MovementPosting& posting, const QString& code,
                           const QString& direction, const QString& quantity, const QString& value,
                           const QString& type) {
    Table& movements = data.ADOTable_EST250;
    movements.append();
    try {
        const MovementTexts out =
            posting.compute({code, QStringLiteral("0"), direction, type, quantity, value, {}, {}});
        const std::pair<const char*, QString> fields[] = {
            {"CODPRO", out.code},    {"SEQMOV", out.sequence}, {"ENTSAI", out.direction},
            {"TIPMOV", out.type},    {"QTDMOV", out.quantity}, {"VLRMOV", out.value},
            {"ESTATU", out.balance}, {"PREMED", out.average}};
        for (const auto& [name, text] : fields)
            movements.fieldByName(QLatin1String(name)).setText(text);
        movements.post();
        return out;
    } catch (...) {
        movements.cancel();
        throw;
    }
}

void addProduct(AppData& data, const QString& code) {
    Table& products = data.ADOTable_PRO075;
    products.append();
    products.fieldByName(QStringLiteral("CODPRO")).setText(code);
    products.fieldByName(QStringLiteral("DESPRO")).setText(QStringLiteral("Produto ") + code);
    for (const char* column : {"PRECUS", "PREVEN", "ESTATU"})
        products.fieldByName(QLatin1String(column)).setText(QStringLiteral("0"));
    products.post();
}

// ---- Inspection -----------------------------------------------------------------

namespace {

class Connection {
public:
    explicit Connection(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString() + ": " + why);
        }
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Runs `sql`, handing each row to `row`.
    void each(const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        each(sql, QString(), row);
    }
    /// The same with `param`, when not null, bound to its one parameter.
    void each(const char* sql, const QString& param,
              const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        const QByteArray bound = param.toUtf8();
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK ||
            (!param.isNull() && sqlite3_bind_text(st, 1, bound.constData(), int(bound.size()),
                                                  SQLITE_TRANSIENT) != SQLITE_OK)) {
            const std::string why = sqlite3_errmsg(m_db);
            sqlite3_finalize(st);
            throw std::runtime_error(std::string(sql) + ": " + why);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }

    /// Runs `sql` with text parameters; throws on failure.
    void run(const char* sql, const QStringList& params = {}) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        for (int i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
            const QByteArray t = params[i].toUtf8();
            rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(m_db));
    }

private:
    sqlite3* m_db = nullptr;
};

QString text(sqlite3_stmt* st, int col) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                             sqlite3_column_bytes(st, col));
}

std::optional<double> number(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, col);
    case SQLITE_TEXT: {
        // The program stores numbers as numbers; a text here is a fault,
        // shown as NaN so that every comparison fails.
        return std::nan("");
    }
    default:
        return std::nullopt;
    }
}

QString shown(const std::optional<double>& v) {
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("(vazio)");
}

} // namespace

Snapshot inspect(const QString& path) {
    Snapshot s;
    Connection c(path);
    c.each("PRAGMA integrity_check", [&](sqlite3_stmt* st) {
        s.integrity += (s.integrity.isEmpty() ? QString() : QStringLiteral("; ")) + text(st, 0);
    });
    c.each("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
           [&](sqlite3_stmt* st) { s.tables.append(text(st, 0)); });
    if (!s.tables.contains(QStringLiteral("EST250")))
        return s;
    c.each("SELECT CODPRO, ULTSEQ FROM EST200",
           [&](sqlite3_stmt* st) { s.counter[text(st, 0)] = sqlite3_column_int64(st, 1); });
    c.each("SELECT CODPRO, ESTATU FROM PRO075",
           [&](sqlite3_stmt* st) { s.productBalance[text(st, 0)] = number(st, 1); });
    c.each("SELECT CODPRO, SEQMOV, ESTATU, PREMED, ENTSAI, QTDMOV, VLRMOV FROM EST250 "
           "ORDER BY CODPRO, SEQMOV",
           [&](sqlite3_stmt* st) {
               StoredMovement m;
               m.code = text(st, 0);
               m.sequence =
                   sqlite3_column_type(st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 1);
               m.balance = number(st, 2);
               m.average = number(st, 3);
               m.direction = text(st, 4);
               m.quantity = number(st, 5);
               m.value = number(st, 6);
               s.movements[m.code].push_back(m);
           });
    return s;
}

QStringList consistencyProblems(const Snapshot& s) {
    QStringList problems;
    if (s.integrity != QLatin1String("ok"))
        problems << QStringLiteral("integrity_check: ") + s.integrity;
    for (const auto& [code, list] : s.movements) {
        const QString who = QStringLiteral("produto %1: ").arg(code);
        for (size_t i = 0; i < list.size(); ++i) {
            const StoredMovement& m = list[i];
            if (m.sequence != qint64(i) + 1)
                problems
                    << who + QStringLiteral("SEQMOV %1 na posição %2").arg(m.sequence).arg(i + 1);
            if (!m.balance || !m.average || !m.quantity || !m.value || m.direction.isEmpty())
                problems << who +
                                QStringLiteral("movimento %1 gravado pela metade").arg(m.sequence);
        }
        const auto counter = s.counter.find(code);
        if (counter == s.counter.end())
            problems << who + QStringLiteral("sem contador em EST200");
        else if (counter->second != list.back().sequence)
            problems << who + QStringLiteral("contador %1, maior SEQMOV %2")
                                  .arg(counter->second)
                                  .arg(list.back().sequence);
        const auto product = s.productBalance.find(code);
        if (product != s.productBalance.end() &&
            (!product->second || !list.back().balance || *product->second != *list.back().balance))
            problems << who + QStringLiteral("saldo do produto %1, saldo do último movimento %2")
                                  .arg(shown(product->second), shown(list.back().balance));
    }
    for (const auto& [code, last] : s.counter)
        if (!s.movements.count(code))
            problems
                << QStringLiteral("produto %1: contador %2 sem movimentos").arg(code).arg(last);
    return problems;
}

QStringList lostPosts(const Snapshot& s, const QStringList& acks) {
    QStringList lost;
    for (const QString& ack : acks) {
        const QString code = ack.section(u' ', 0, 0);
        const qint64 seq = ack.section(u' ', 1).toLongLong();
        const auto it = s.movements.find(code);
        if (it == s.movements.end() || qint64(it->second.size()) < seq)
            lost << ack;
    }
    return lost;
}

void runInTransaction(const QString& path, const std::vector<Statement>& statements) {
    Connection c(path);
    c.run("BEGIN IMMEDIATE");
    for (const Statement& s : statements)
        c.run(s.sql, s.params);
    c.run("COMMIT");
}

double numberOf(const QString& text) {
    return parseNumber(text, Regional::brazilian());
}

} // namespace orvela::reliability

namespace orvela::reliability {

namespace {

class FileStore : public Store {
public:
    explicit FileStore(const QString& folder)
        : m_path(folder + QStringLiteral("/ORVELA.mdb")) {}
    std::unique_ptr<AppData> open() const override {
        return std::make_unique<AppData>(m_path, Regional::brazilian());
    }
    Snapshot inspect() const override { return reliability::inspect(m_path); }
    QStringList rowsOf(const char* sql, const QString& param) const override {
        Connection c(m_path);
        QStringList rows;
        c.each(sql, param, [&](sqlite3_stmt* st) {
            QStringList cols;
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                cols << text(st, col);
            rows << cols.join(u';');
        });
        return rows;
    }
    void runInTransaction(const std::vector<Statement>& statements) const override {
        reliability::runInTransaction(m_path, statements);
    }

private:
    QString m_path;
};

} // namespace

std::unique_ptr<Store> fileStore(const QString& folder) {
    return std::make_unique<FileStore>(folder);
}

} // namespace orvela::reliability
