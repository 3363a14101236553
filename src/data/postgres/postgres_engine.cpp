#include "data/postgres/postgres_engine.h"
#include "data/core/connection_setting.h"

#include "data/core/schema_upgrade.h"
#include "data/core/server_wait.h"
#include "data/core/value_text.h"
#include "data/postgres/postgres_factory.h"

#include <QDate>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <optional>

namespace orvela::detail {

using namespace pg;

namespace {

// Advisory lock keys of the program: one for the schema's creation, one that
// every read-then-write of a counter or balance takes.
constexpr qint64 kSchemaLockKey = 0x4F52'5645'4C41'0001;
constexpr qint64 kWriteLockKey = 0x4F52'5645'4C41'0002;
constexpr qsizetype kStatementLimit = 2000;

// Bounds of every session, unless the connection's own options set them: a
// lock another desk holds is waited for 20 s; a statement runs at most 25 s;
// a desk that stops inside a transaction (frozen, its cable pulled) loses it
// after a minute, so its locks go with it.
constexpr std::pair<const char*, const char*> kSessionBounds[] = {
    {"lock_timeout", "20s"},
    {"statement_timeout", "25s"},
    {"idle_in_transaction_session_timeout", "60s"},
};
/// How much longer than its statement may run a call waits for the answer.
constexpr qint64 kAnswerMarginMs = 3000;
/// Without a statement bound, the answer is still waited for this long.
constexpr qint64 kDefaultBoundMs = 28000;
/// After Cancel, how long the server has to say it stopped.
constexpr auto kCancelGrace = std::chrono::seconds(5);
/// How long an in-doubt commit's outcome is asked for.
constexpr auto kResolveFor = std::chrono::seconds(8);

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

/// libpq's account of a failure, its first line without the severity: the
/// rest repeats it in more words.
QString clientMessage(PGconn* conn) {
    for (QString line : text(PQerrorMessage(conn)).split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        for (const char* severity : {"FATAL:", "ERROR:"})
            if (line.startsWith(QLatin1String(severity)))
                line = line.mid(qsizetype(qstrlen(severity))).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return QStringLiteral("sem resposta do servidor");
}

QByteArray lockStatement(qint64 key) {
    return "SELECT pg_advisory_xact_lock(" + QByteArray::number(key) + ")";
}

/// A message with the connection's password, and any other written in it,
/// taken out.
QString scrub(const QString& message, const QByteArray& conninfo) {
    return maskPassword(hidePassword(message, QString::fromUtf8(conninfo))).trimmed();
}

/// "server/database" (with the port when it is not the usual one), from the
/// connection's text and libpq's environment.
QString targetOf(const QByteArray& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &error);
    if (error)
        PQfreemem(error);
    QString host, port, db, user;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        const QByteArray key(o->keyword);
        const QString value = text(o->val);
        if (key == "host" || (key == "hostaddr" && host.isEmpty()))
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            db = value;
        else if (key == "user")
            user = value;
    }
    PQconninfoFree(options);
    const auto env = [](const char* name) { return qEnvironmentVariable(name); };
    if (host.isEmpty())
        host = env("PGHOST");
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (port.isEmpty())
        port = env("PGPORT");
    if (db.isEmpty())
        db = env("PGDATABASE");
    if (db.isEmpty())
        db = user.isEmpty() ? env("PGUSER") : user;
    return host + (port.isEmpty() || port == u"5432" ? QString() : u':' + port) + u'/' + db;
}

/// Pairs of letters and their folded form, for a server without ICU: every
/// letter of the Latin, Greek and Cyrillic blocks that folds to one letter.
std::pair<QString, QString> foldPairs() {
    QString from, to;
    const auto add = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded != c && folded < 0x10000 && c < 0x10000) {
                from += QChar(char16_t(c));
                to += QChar(char16_t(folded));
            }
        }
    };
    add(0xC0, 0x24F);
    add(0x370, 0x52F);
    add(0x1E00, 0x1EFF);
    return {from, to};
}

QString quoted(const QString& literal) {
    return u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
}

/// A database on the server that is not the program's: never called a file.
Error notOurs(const QString& store, const QString& why) {
    return Error(QStringLiteral("O banco de dados \"%1\" no servidor não é um banco de dados do "
                                "ORVELA (%2). Nada foi alterado nele.")
                     .arg(store, why),
                 ErrorKind::NotOurs, why);
}

} // namespace

// ---- Dialect -------------------------------------------------------------------

PostgresDialect::PostgresDialect(const Regional& regional) {
    // The user's format, as the program writes a date with it, read from a
    // date whose day and month show whether they keep a leading zero.
    const QString sample = formatDate(QDate(2033, 4, 5), regional);
    QString picture, literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            picture += u'"' + QString(literal).replace(u'"', QStringLiteral("\\\"")) + u'"';
        literal.clear();
    };
    for (qsizetype i = 0; i < sample.size();) {
        if (!sample[i].isDigit()) {
            literal += sample[i++];
            continue;
        }
        qsizetype j = i;
        while (j < sample.size() && sample[j].isDigit())
            ++j;
        const QStringView run = QStringView(sample).mid(i, j - i);
        flush();
        if (run == u"2033")
            picture += QStringLiteral("YYYY");
        else if (run == u"33")
            picture += QStringLiteral("YY");
        else if (run == u"04")
            picture += QStringLiteral("MM");
        else if (run == u"4")
            picture += QStringLiteral("FMMM");
        else if (run == u"05")
            picture += QStringLiteral("DD");
        else if (run == u"5")
            picture += QStringLiteral("FMDD");
        else
            literal += run;
        i = j;
    }
    flush();
    m_dateFormat = quoted(picture);
}

QString PostgresDialect::parameter(int index) const {
    return u'$' + QString::number(index + 1);
}

QString PostgresDialect::dateAsText(const QString& column) const {
    return QStringLiteral("to_char(%1, %2)").arg(column, m_dateFormat);
}

// Both sides folded by the function the schema brings, so the database's
// locale plays no part; no escape character, as the file engine's LIKE has
// none unless the statement names one.
QString PostgresDialect::like(const QString& value, const QString& pattern, bool negated) const {
    // A date read as text is digits and separators: nothing to fold.
    if (value.startsWith(QStringLiteral("to_char(")))
        return QStringLiteral("(%1 %2 orvela_fold(%3) COLLATE \"C\" ESCAPE '')")
            .arg(value, negated ? QStringLiteral("NOT LIKE") : QStringLiteral("LIKE"), pattern);
    return QStringLiteral(
               "(orvela_fold(CAST(%1 AS text)) %2 orvela_fold(%3) COLLATE \"C\" ESCAPE '')")
        .arg(value, negated ? QStringLiteral("NOT LIKE") : QStringLiteral("LIKE"), pattern);
}

QString PostgresDialect::rowKey(const QString& ref) const {
    return ref + u'.' + QLatin1String(kHiddenKeyColumn);
}

QString PostgresDialect::startsWith(const QString& value, const QString& parameter) const {
    return QStringLiteral("coalesce(starts_with(orvela_fold(CAST(%1 AS text)), "
                          "orvela_fold(coalesce(%2, '')) COLLATE \"C\"), false)")
        .arg(value, parameter);
}

// ---- Connection ----------------------------------------------------------------

PostgresEngine::PostgresEngine(const QString& connection, const Regional& regional)
    : m_conninfo(connection.toUtf8())
    , m_regional(regional)
    , m_dialect(regional) {
    m_name = targetOf(m_conninfo);
    m_userOptions = qgetenv("PGOPTIONS");
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(m_conninfo.constData(), &error);
    if (error)
        PQfreemem(error);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "options") == 0 && o->val)
            m_userOptions += ' ' + QByteArray(o->val);
    PQconninfoFree(options);
    m_boundMs = kDefaultBoundMs;
    m_conn = connect();
    ensureSchema();
    loadOrigins();
}

PostgresEngine::~PostgresEngine() {
    if (m_depth > 0 && !m_lost) {
        try {
            call(
                m_conn.get(), false, [](PGconn* k) { return PQsendQuery(k, "ROLLBACK"); }, false);
        } catch (const Error&) {
            // The server undoes it when the connection closes.
        }
    }
}

Conn PostgresEngine::connect() {
    // Defaults the connection's own text overrides. Other desks see the
    // workstation's name when this one holds them up; keepalives find a
    // server gone from the network within a minute.
    const QByteArray workstation = QSysInfo::machineHostName().toUtf8().left(60);
    const char* keys[] = {"fallback_application_name",
                          "application_name",
                          "connect_timeout",
                          "client_encoding",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "dbname",
                          nullptr};
    const char* values[] = {"orvela", workstation.isEmpty() ? "orvela" : workstation.constData(),
                            "10",     "UTF8",
                            "1",      "20",
                            "10",     "3",
                            "60000",  m_conninfo.constData(),
                            nullptr};
    Conn conn(PQconnectdbParams(keys, values, 1));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        const QString why = scrub(
            conn ? text(PQerrorMessage(conn.get())) : QStringLiteral("sem memória"), m_conninfo);
        throw Error(
            QStringLiteral("Não foi possível conectar ao servidor \"%1\": %2").arg(m_name, why),
            ErrorKind::Disconnected, why);
    }
    setUpSession(conn.get());
    return conn;
}

void PostgresEngine::setUpSession(PGconn* conn) {
    // Dates as yyyy-mm-dd, doubles with every digit they need to come back
    // exactly, and the session's bounds.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    QByteArray sql = "SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3; "
                     "SET standard_conforming_strings = on; ";
    for (const auto& [name, value] : kSessionBounds)
        if (!m_userOptions.contains(name))
            sql += "SET " + QByteArray(name) + " = '" + value + "'; ";
    sql += "SELECT (SELECT setting FROM pg_settings WHERE name = 'statement_timeout'), "
           "current_setting('server_encoding')";
    const auto refused = [&] {
        const QString why = scrub(text(PQerrorMessage(conn)), m_conninfo);
        return Error(
            QStringLiteral("Não foi possível conectar ao servidor \"%1\": %2").arg(m_name, why),
            ErrorKind::Disconnected, why);
    };
    Result r;
    try {
        r = call(
            conn, false, [&](PGconn* c) { return PQsendQuery(c, sql.constData()); }, false);
    } catch (const Error&) {
        throw refused();
    }
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw refused();
    // Texts are kept as the user typed them only in UTF-8: another
    // encoding would refuse or alter letters the file keeps.
    const QByteArray encoding(PQgetvalue(r.get(), 0, 1));
    if (encoding != "UTF8")
        throw Error(QStringLiteral("O banco de dados \"%1\" no servidor usa a codificação %2, "
                                   "que não guarda todos os textos do sistema. Crie-o com "
                                   "ENCODING 'UTF8' (veja docs/POSTGRESQL.md).")
                        .arg(m_name, QString::fromLatin1(encoding)),
                    ErrorKind::NotOurs, QString::fromLatin1(encoding));
    const qint64 statementMs = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
    m_boundMs = statementMs > 0 ? statementMs + kAnswerMarginMs : kDefaultBoundMs;
}

// ---- Waiting for the server ----------------------------------------------------

Result PostgresEngine::call(PGconn* conn, bool main, const std::function<int(PGconn*)>& send,
                            bool tell) {
    if (tell)
        m_cancelled = false;
    if (main)
        m_holder.clear();
    if (send(conn) != 1)
        return Result(PQgetResult(conn)); // the failure, as libpq words it
    await(conn, main, tell);
    Result last;
    for (;;) {
        Result next(PQgetResult(conn));
        if (!next)
            break;
        last = std::move(next);
        const ExecStatusType status = PQresultStatus(last.get());
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
            break;
        await(conn, main, tell);
    }
    return last;
}

void PostgresEngine::await(PGconn* conn, bool main, bool tell) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const Clock::time_point start = Clock::now();
    ServerWait* wait = tell ? serverWait() : nullptr;
    bool told = false, askedHolder = false;
    std::optional<Clock::time_point> cancelledAt;
    const auto end = qScopeGuard([&] {
        if (told)
            wait->finished();
    });
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0)
            return; // the failure shows in the result
        if (flushed == 0) {
            if (PQconsumeInput(conn) != 1 || PQisBusy(conn) == 0)
                return;
        }
        pollfd fd{PQsocket(conn), short(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
        if (fd.fd < 0)
            return;
        ::poll(&fd, 1, 100);
        const Clock::time_point now = Clock::now();
        const auto waited = std::chrono::duration_cast<milliseconds>(now - start);
        if (wait && !cancelledAt && waited >= std::chrono::seconds(1)) {
            if (!askedHolder) {
                askedHolder = true;
                m_holder = holdersOf(PQbackendPID(conn), false);
            }
            told = true;
            if (wait->stillWaiting(m_name, waited, m_holder)) {
                cancelledAt = now;
                m_cancelled = true;
                // PQcancel waits for the server's word: a server that does
                // not answer must not hold the window with it.
                if (PGcancel* cancel = PQgetCancel(conn))
                    std::thread([cancel] {
                        char buffer[256];
                        PQcancel(cancel, buffer, sizeof buffer);
                        PQfreeCancel(cancel);
                    }).detach();
            }
        }
        if (cancelledAt && now - *cancelledAt > kCancelGrace)
            cut(conn, main, QStringLiteral("o servidor não atendeu ao pedido de cancelar"));
        if (m_boundMs > 0 && waited.count() > m_boundMs)
            cut(conn, main,
                QStringLiteral("o servidor não respondeu em %1 segundos").arg(m_boundMs / 1000));
    }
}

void pg::sever(PGconn* conn) {
    // The socket is swapped for one whose other end is closed: the server
    // sees this side go, and libpq reads an end at once, whatever the server
    // had already sent.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) {
        ::close(ends[1]);
        ::dup2(ends[0], PQsocket(conn));
        ::close(ends[0]);
    } else {
        ::shutdown(PQsocket(conn), SHUT_RDWR);
    }
    PQconsumeInput(conn); // libpq sees the end and marks the connection bad
}

void PostgresEngine::cut(PGconn* conn, bool main, const QString& why) {
    sever(conn);
    if (main)
        m_lost = true;
    throw Error::fromEngine(ErrorKind::Disconnected, m_name, why);
}

QString PostgresEngine::holdersOf(int pid, bool mayConnect) {
    // While waiting, only on a connection already open: a server that does
    // not answer must not make the wait longer.
    if (m_idle.empty() && !mayConnect)
        return {};
    Conn side;
    try {
        side = takeIdle();
    } catch (const Error&) {
        return {};
    }
    QString out;
    const QByteArray p = QByteArray::number(pid);
    const char* values[] = {p.constData()};
    try {
        const Result r = call(
            side.get(), false,
            [&](PGconn* c) {
                return PQsendQueryParams(
                    c,
                    "SELECT coalesce(string_agg(DISTINCT coalesce(nullif(application_name, ''), "
                    "host(client_addr), 'pid ' || pid), ', '), '') FROM pg_stat_activity "
                    "WHERE pid <> $1::int AND (pid = ANY(pg_blocking_pids($1::int)) OR pid IN "
                    "(SELECT l.pid FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                    "WHERE l.locktype = 'advisory' AND l.granted "
                    "AND d.datname = current_database()))",
                    1, nullptr, values, nullptr, nullptr, 0);
            },
            false);
        if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1)
            out = text(PQgetvalue(r.get(), 0, 0));
    } catch (const Error&) {
        return {};
    }
    giveBack(std::move(side));
    return out;
}

PGconn* PostgresEngine::live() {
    if (!m_lost && PQstatus(m_conn.get()) == CONNECTION_OK)
        return m_conn.get();
    if (m_depth > 0)
        lostInTransaction();
    m_lost = true;
    PQreset(m_conn.get());
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
        throw Error::fromEngine(ErrorKind::Disconnected, m_name,
                                scrub(clientMessage(m_conn.get()), m_conninfo));
    setUpSession(m_conn.get());
    // Statements prepared before live on the old connection only.
    m_statements.clear();
    m_writeLockedAt = 0;
    m_lost = false;
    return m_conn.get();
}

void PostgresEngine::lostInTransaction() const {
    throw Error::fromEngine(ErrorKind::Disconnected, m_name,
                            QStringLiteral("a transação em curso foi desfeita"));
}

Result PostgresEngine::exec(const char* sql) {
    PGconn* c = live();
    Result r = call(c, true, [sql](PGconn* k) { return PQsendQuery(k, sql); });
    check(c, r.get(), true);
    return r;
}

void PostgresEngine::check(PGconn* conn, const PGresult* r, bool main) {
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    throw errorOf(conn, r, main);
}

Error PostgresEngine::errorOf(PGconn* conn, const PGresult* r, bool main) {
    const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    QString why = r ? text(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (why.isEmpty())
        why = clientMessage(conn);
    why = scrub(why, m_conninfo);
    if (PQstatus(conn) == CONNECTION_BAD || state.startsWith("08") || state == "57P01" ||
        state == "57P02" || state == "57P03") {
        if (main)
            m_lost = true;
        return Error::fromEngine(ErrorKind::Disconnected, m_name, why);
    }
    if (state == "40001" || state == "40P01")
        return Error::fromEngine(ErrorKind::Conflict, m_name, why);
    if (state == "23505") {
        // The columns of the table's unique key, named as the file engine does.
        const TableDef* t = findTableDef(text(PQresultErrorField(r, PG_DIAG_TABLE_NAME)));
        const QString constraint = text(PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME));
        QStringList columns;
        if (t)
            for (const QString& k :
                 constraint.endsWith(QStringLiteral("_pkey")) ? QStringList{t->hiddenKey} : t->key)
                columns.append(t->name + u'.' + k);
        return Error(QStringLiteral("Já existe um registro com esta chave (%1).")
                         .arg(columns.isEmpty() ? constraint : columns.join(QStringLiteral(", "))),
                     ErrorKind::Constraint, why);
    }
    if (state == "23502")
        return Error(QStringLiteral("O campo %1 precisa ser preenchido.")
                         .arg(text(PQresultErrorField(r, PG_DIAG_COLUMN_NAME)).toUpper()),
                     ErrorKind::Constraint, why);
    if (state.startsWith("23"))
        return Error::fromEngine(ErrorKind::Constraint, m_name, why);
    if (state == "54000") {
        // A value too long for the key's index (some 2,700 bytes): said by
        // its table and the index's columns, not in the server's words.
        const TableDef* t =
            r ? findTableDef(text(PQresultErrorField(r, PG_DIAG_TABLE_NAME))) : nullptr;
        const QString index = text(PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME));
        const QString where = t ? QStringLiteral(" (tabela %1, campo %2)")
                                      .arg(t->name, index.toUpper().endsWith(QStringLiteral("_KEY"))
                                                        ? t->key.join(QStringLiteral(", "))
                                                        : index.section(u'_', 1).toUpper())
                                : QString();
        return Error(QStringLiteral("O texto é longo demais para o banco de dados no servidor%1. "
                                    "Nada foi gravado; use um texto mais curto.")
                         .arg(where),
                     ErrorKind::Constraint, why);
    }
    if (state == "53100")
        return Error::fromEngine(ErrorKind::Full, m_name, why);
    if (state == "42501" || state == "25006")
        return Error::fromEngine(ErrorKind::ReadOnly, m_name, why);
    if (state == "55P03") {
        const QString holder =
            main && !m_holder.isEmpty() ? m_holder : holdersOf(main ? PQbackendPID(conn) : 0, true);
        if (holder.isEmpty())
            return Error::fromEngine(ErrorKind::Busy, m_name, why);
        return Error(QStringLiteral("O banco de dados \"%1\" está ocupado por outro programa "
                                    "(estação \"%2\"). Aguarde um instante e tente de novo.")
                         .arg(m_name, holder),
                     ErrorKind::Busy, why);
    }
    if (state == "57014") {
        if (m_cancelled)
            return Error(QStringLiteral("Operação cancelada. O que não foi confirmado não foi "
                                        "gravado."),
                         ErrorKind::General, why);
        return Error(QStringLiteral("O servidor \"%1\" não concluiu a operação no tempo "
                                    "limite (%2). O que não foi confirmado não foi gravado; "
                                    "tente de novo.")
                         .arg(m_name, why),
                     ErrorKind::General, why);
    }
    if (state == "22P02" || state == "22007" || state == "22008" || state == "22003")
        return Error(Error::fromEngine(ErrorKind::General, m_name, why).message(),
                     ErrorKind::Conversion, why);
    return Error::fromEngine(ErrorKind::General, m_name, why);
}

// ---- Schema --------------------------------------------------------------------

QString PostgresDialect::columnType(FieldType type) const {
    // Byte order, which is code point order in UTF-8: texts sort and compare
    // as the file engine has them, whatever the server's locale.
    if (type == FieldType::Text || type == FieldType::Memo)
        return QStringLiteral("text COLLATE \"C\"");
    return Dialect::columnType(type);
}

// Indexes keep nulls first, as statements order them here (see nullsFirst),
// so that an ordered read walks the index, either way.
QString PostgresDialect::indexTerm(const QString& column) const {
    return column + QStringLiteral(" NULLS FIRST");
}

QString PostgresEngine::inspect(QStringList* tables) {
    // The catalogue only: nothing is written while telling whether the
    // database is ours.
    const Result r =
        exec("SELECT c.relname, a.attname FROM pg_class c "
             "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
             "AND NOT a.attisdropped "
             "WHERE c.relnamespace = (SELECT oid FROM pg_namespace "
             "WHERE nspname = current_schema()) "
             "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname, a.attnum");
    QHash<QString, QStringList> found;
    QStringList order;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const QString table = text(PQgetvalue(r.get(), i, 0));
        if (!found.contains(table))
            order.append(table);
        if (!PQgetisnull(r.get(), i, 1))
            found[table].append(text(PQgetvalue(r.get(), i, 1)));
        else
            found[table];
    }
    if (found.isEmpty())
        return {};
    // Another table beside the system's (a shop's own report, say) is left
    // alone, as in a file; a database with none of the system's is not ours.
    qsizetype ours = 0;
    for (const QString& table : std::as_const(order)) {
        const TableDef* def = findTableDef(table);
        if (!def || def->name.toLower() != table)
            continue;
        if (def->since == 0)
            ++ours;
        QStringList expected;
        for (const FieldDef& f : def->fields)
            expected.append(f.name.toLower());
        expected.append(def->hiddenKey.toLower());
        if (found[table] != expected)
            return QStringLiteral("a tabela %1 tem outras colunas").arg(def->name);
        if (tables)
            tables->append(def->name);
    }
    if (ours == 0)
        return QStringLiteral("ele não tem as tabelas do sistema");
    if (ours != tableDefs().size())
        return QStringLiteral("faltam tabelas do sistema");
    return QStringLiteral("ok");
}

int PostgresEngine::storedVersion() {
    const TableDef& table = versionTableDef();
    const QByteArray has = QStringLiteral("SELECT 1 FROM information_schema.columns WHERE "
                                          "table_schema = current_schema() AND table_name = '%1' "
                                          "AND column_name = '%2'")
                               .arg(table.name.toLower(), table.fields[0].name.toLower())
                               .toUtf8();
    if (PQntuples(exec(has.constData()).get()) == 0)
        return 0;
    const QByteArray read = QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2")
                                .arg(table.fields[0].name, table.name)
                                .toUtf8();
    const Result r = exec(read.constData());
    return QByteArray(PQgetvalue(r.get(), 0, 0)).toInt();
}

void PostgresEngine::ensureSchema() {
    // Whether it is ours, and of which version, is read first, with nothing
    // written: a newer database, or another program's, is left as it is.
    const auto look = [this] {
        const int version = storedVersion();
        if (version > kStoreVersion)
            throw newerStoreError(m_name, version);
        QStringList tables;
        const QString state = inspect(&tables);
        if (state.isEmpty())
            return std::optional<int>();
        if (state != u"ok")
            throw notOurs(m_name, state);
        const QString missing = missingTable(tables, version, m_dialect.versionInTable());
        if (!missing.isEmpty())
            throw notOurs(m_name, QStringLiteral("falta a tabela %1 do sistema").arg(missing));
        return std::optional<int>(version);
    };
    std::optional<int> version = look();
    if (version == kStoreVersion)
        return;
    // Under the schema lock, in one transaction: another desk starting at
    // the same moment either finished first (and nothing is left to do) or
    // waits for this one and then finds the store as this one left it.
    exec("BEGIN");
    try {
        exec(lockStatement(kSchemaLockKey).constData());
        version = look();
        if (!version)
            createSchema();
        else if (*version < kStoreVersion)
            for (const QString& statement : upgradeStatements(m_dialect, *version))
                exec(statement.toUtf8().constData());
        exec("COMMIT");
    } catch (...) {
        if (!m_lost) {
            try {
                exec("ROLLBACK");
            } catch (const Error&) {
                // The first failure is the one to tell.
            }
        }
        throw;
    }
}

void PostgresEngine::createSchema() {
    // Names unquoted, as the program's statements write them.
    for (const QString& statement : createStoreStatements(m_dialect))
        exec(statement.toUtf8().constData());
    // Case folding that LIKE and prefix searches use, the same whatever the
    // database's locale: ICU's where the server has it, else a table of the
    // letters that fold.
    const Result icu = exec("SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu'");
    QString body;
    if (PQntuples(icu.get()) > 0) {
        body = QStringLiteral("SELECT lower($1 COLLATE \"und-x-icu\")");
    } else {
        const auto [from, to] = foldPairs();
        body = QStringLiteral("SELECT translate(lower($1 COLLATE \"C\"), %1, %2)")
                   .arg(quoted(from), quoted(to));
    }
    exec(QStringLiteral("CREATE FUNCTION orvela_fold(text) RETURNS text LANGUAGE sql IMMUTABLE "
                        "STRICT PARALLEL SAFE AS %1")
             .arg(quoted(body))
             .toUtf8()
             .constData());
}

void PostgresEngine::loadOrigins() {
    const Result r = exec("SELECT c.oid, c.relname, a.attnum, a.attname FROM pg_class c "
                          "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
                          "AND NOT a.attisdropped "
                          "WHERE c.relnamespace = (SELECT oid FROM pg_namespace "
                          "WHERE nspname = current_schema()) AND c.relkind = 'r'");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const TableDef* def = findTableDef(text(PQgetvalue(r.get(), i, 1)));
        if (!def)
            continue;
        const Oid oid = Oid(QByteArray(PQgetvalue(r.get(), i, 0)).toULong());
        const int attnum = QByteArray(PQgetvalue(r.get(), i, 2)).toInt();
        const QString name = text(PQgetvalue(r.get(), i, 3));
        ColumnOrigin o{def, {}, FieldType::Integer};
        if (name.compare(def->hiddenKey, Qt::CaseInsensitive) == 0)
            o.column = def->hiddenKey;
        for (const FieldDef& f : def->fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                o = {def, f.name, f.type};
        if (!o.column.isEmpty())
            m_origins[oid].insert(attnum, o);
    }
}

const ColumnOrigin* PostgresEngine::origin(const PGresult* r, int c) const {
    const Oid table = PQftable(r, c);
    if (table == InvalidOid)
        return nullptr;
    const auto t = m_origins.constFind(table);
    if (t == m_origins.cend())
        return nullptr;
    const auto o = t->constFind(PQftablecol(r, c));
    return o == t->cend() ? nullptr : &*o;
}

// ---- Statements ----------------------------------------------------------------

int pg::untypedParameter(const PGresult* r) {
    if (PQresultStatus(r) == PGRES_COMMAND_OK ||
        QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) != "42P18")
        return 0;
    // "could not determine data type of parameter $3", in any language
    const QByteArray message(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    const qsizetype at = message.lastIndexOf('$');
    return at < 0 ? 0 : message.mid(at + 1).toInt();
}

QByteArray PostgresEngine::statementName(const QString& sql, const std::vector<QVariant>& values) {
    if (const auto it = m_statements.constFind(sql); it != m_statements.cend())
        return *it;
    PGconn* c = live();
    if (m_statements.size() >= kStatementLimit && m_depth == 0) {
        call(c, true, [](PGconn* k) { return PQsendQuery(k, "DEALLOCATE ALL"); });
        m_statements.clear();
    }
    const QByteArray name = "orvela_" + QByteArray::number(++m_nextStatement);
    const QByteArray sqlText = sql.toUtf8();
    // A statement the server refuses must not end the transaction around it.
    const bool guarded = m_depth > 0;
    if (guarded)
        exec("SAVEPOINT orvela_prepare");
    // A parameter the statement gives no type (one it does not use, or a
    // bare value) is taken as text, which any value's text form is.
    std::vector<Oid> types = parameterTypes(sql, values.size());
    Result r;
    for (;;) {
        r = call(c, true, [&](PGconn* k) {
            return PQsendPrepare(k, name.constData(), sqlText.constData(), int(types.size()),
                                 types.data());
        });
        const int untyped = untypedParameter(r.get());
        if (untyped < 1 || size_t(untyped) > types.size() || types[size_t(untyped - 1)] != 0)
            break;
        types[size_t(untyped - 1)] = kTextOid;
        if (guarded)
            exec("ROLLBACK TO SAVEPOINT orvela_prepare");
    }
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        const Error e = errorOf(c, r.get(), true);
        if (guarded && !m_lost)
            exec("ROLLBACK TO SAVEPOINT orvela_prepare; RELEASE orvela_prepare");
        throw e;
    }
    if (guarded)
        exec("RELEASE orvela_prepare");
    m_statements.insert(sql, name);
    return name;
}

Result PostgresEngine::run(const QString& sql, const std::vector<QVariant>& values) {
    if (m_lost && m_depth > 0)
        lostInTransaction();
    PGconn* c = live(); // first: a new connection has none of the old statements
    const QByteArray name = statementName(sql, values);
    const Params p(values);
    if (m_depth == 0) {
        Result r = call(c, true, [&](PGconn* k) {
            return PQsendQueryPrepared(k, name.constData(), p.count(), p.pointers.data(), nullptr,
                                       nullptr, 0);
        });
        check(c, r.get(), true);
        return r;
    }
    // A statement the server refuses aborts the whole transaction, where the
    // file engine undoes only that statement: each runs in a savepoint of its
    // own, SAVEPOINT, the statement and RELEASE in one round trip.
    if (PQenterPipelineMode(c) != 1)
        throw errorOf(c, nullptr, true);
    PQsendQueryParams(c, "SAVEPOINT orvela_row", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryPrepared(c, name.constData(), p.count(), p.pointers.data(), nullptr, nullptr, 0);
    PQsendQueryParams(c, "RELEASE orvela_row", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(c);
    Result results[3];
    bool broken = false;
    m_cancelled = false;
    m_holder.clear();
    const auto next = [&] {
        try {
            await(c, true, true);
        } catch (const Error&) {
            PQexitPipelineMode(c);
            throw;
        }
        return Result(PQgetResult(c));
    };
    for (Result& out : results) {
        out = next();
        if (!out || PQstatus(c) == CONNECTION_BAD) {
            broken = true;
            break;
        }
        while (Result extra = next()) {
        }
    }
    if (!broken) {
        const Result sync = next();
        broken = !sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC;
    }
    // A connection left in pipeline mode cannot run anything else: it is
    // given up as lost and made again.
    if (PQexitPipelineMode(c) != 1)
        m_lost = true;
    if (broken || PQstatus(c) == CONNECTION_BAD) {
        for (const Result& r : results)
            if (r && PQresultStatus(r.get()) == PGRES_FATAL_ERROR)
                throw errorOf(c, r.get(), true);
        throw errorOf(c, nullptr, true);
    }
    if (PQresultStatus(results[0].get()) != PGRES_COMMAND_OK)
        throw errorOf(c, results[0].get(), true);
    const ExecStatusType status = PQresultStatus(results[1].get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const Error e = errorOf(c, results[1].get(), true);
        if (!m_lost)
            exec("ROLLBACK TO SAVEPOINT orvela_row; RELEASE orvela_row");
        throw e;
    }
    check(c, results[2].get(), true);
    return std::move(results[1]);
}

Result PostgresEngine::describeStatement(const QString& sql, const std::vector<QVariant>& values) {
    PGconn* c = live();
    const QByteArray name = statementName(sql, values);
    Result r =
        call(c, true, [&](PGconn* k) { return PQsendDescribePrepared(k, name.constData()); });
    check(c, r.get(), true);
    return r;
}

// ---- Transactions --------------------------------------------------------------

void PostgresEngine::begin(Lock lock) {
    if (m_depth > 0 && m_lost)
        lostInTransaction();
    if (m_depth == 0)
        exec("BEGIN ISOLATION LEVEL READ COMMITTED");
    else
        exec(QStringLiteral("SAVEPOINT orvela_%1").arg(m_depth).toUtf8().constData());
    ++m_depth;
    // Every read-then-write of a counter or balance, on every desk, one at a
    // time, as the file engine's single writer has them.
    if (lock == Lock::Write && m_writeLockedAt == 0) {
        try {
            exec(lockStatement(kWriteLockKey).constData());
        } catch (...) {
            rollback();
            throw;
        }
        m_writeLockedAt = m_depth;
    }
}

void PostgresEngine::commit() {
    if (m_depth == 0)
        return;
    if (m_depth == 1) {
        m_depth = 0;
        m_writeLockedAt = 0;
        if (m_lost)
            lostInTransaction();
        PGconn* c = m_conn.get();
        // The transaction's id, if it wrote anything: should the answer to
        // COMMIT be lost, the server is asked afterwards what became of it.
        const Result id = call(
            c, true, [](PGconn* k) { return PQsendQuery(k, "SELECT txid_current_if_assigned()"); });
        if (PQresultStatus(id.get()) != PGRES_TUPLES_OK) {
            const Error e = errorOf(c, id.get(), true);
            if (e.kind() == ErrorKind::Disconnected)
                throw e; // COMMIT never left: nothing is stored
            // An aborted transaction refuses the question: it ends in a
            // rollback, as COMMIT would have ended it.
            try {
                exec("ROLLBACK");
            } catch (const Error&) {
                // Lost meanwhile: the server undoes it.
            }
            throw Error::fromEngine(ErrorKind::General, m_name,
                                    QStringLiteral("a transação foi desfeita pelo servidor"));
        }
        const qint64 xid =
            PQgetisnull(id.get(), 0, 0) ? 0 : QByteArray(PQgetvalue(id.get(), 0, 0)).toLongLong();
        if (commitProbe && commitProbe(PQbackendPID(c), xid, false))
            sever(c);
        Result r;
        QString lostWhy;
        try {
            r = call(c, true, [&](PGconn* k) {
                const int sent = PQsendQuery(k, "COMMIT");
                if (sent == 1 && PQflush(k) == 0 && commitProbe &&
                    commitProbe(PQbackendPID(k), xid, true))
                    sever(k);
                return sent;
            });
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
                const Error e = errorOf(c, r.get(), true);
                if (e.kind() == ErrorKind::Disconnected)
                    lostWhy = e.detail();
            }
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Disconnected)
                throw;
            lostWhy = e.detail();
        }
        if (!lostWhy.isEmpty()) {
            m_lost = true;
            // Nothing written, nothing in doubt.
            if (xid == 0)
                throw Error::fromEngine(ErrorKind::Disconnected, m_name, lostWhy);
            throw InDoubtError(outcomeOf(xid), m_name, lostWhy);
        }
        check(c, r.get(), true);
        // A transaction a failed statement aborted ends in a rollback.
        if (qstrcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
            throw Error::fromEngine(ErrorKind::General, m_name,
                                    QStringLiteral("a transação foi desfeita pelo servidor"));
        return;
    }
    if (m_lost)
        lostInTransaction();
    exec(QStringLiteral("RELEASE orvela_%1").arg(m_depth - 1).toUtf8().constData());
    --m_depth;
    if (m_writeLockedAt > m_depth)
        m_writeLockedAt = m_depth; // the enclosing level holds it now
}

void PostgresEngine::rollback() {
    if (m_depth == 0)
        return;
    --m_depth;
    if (m_writeLockedAt > m_depth)
        m_writeLockedAt = 0; // released with the work that took it
    if (m_lost)
        return;
    PGconn* c = m_conn.get();
    const QByteArray sql = m_depth == 0 ? QByteArray("ROLLBACK")
                                        : QStringLiteral("ROLLBACK TO SAVEPOINT orvela_%1; "
                                                         "RELEASE orvela_%1")
                                              .arg(m_depth)
                                              .toUtf8();
    try {
        call(c, true, [&](PGconn* k) { return PQsendQuery(k, sql.constData()); });
    } catch (const Error&) {
        // Cut: the server undoes the transaction itself.
    }
    if (PQstatus(c) == CONNECTION_BAD)
        m_lost = true;
}

CommitOutcome PostgresEngine::outcomeOf(qint64 xid) {
    const auto until = std::chrono::steady_clock::now() + kResolveFor;
    const QByteArray id = QByteArray::number(xid);
    const char* values[] = {id.constData()};
    while (std::chrono::steady_clock::now() < until) {
        try {
            PGconn* c = live();
            const Result r = call(
                c, true,
                [&](PGconn* k) {
                    return PQsendQueryParams(k, "SELECT txid_status($1::bigint)", 1, nullptr,
                                             values, nullptr, nullptr, 0);
                },
                false);
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQgetisnull(r.get(), 0, 0))
                return CommitOutcome::Unknown; // too old, or not to be asked
            const QByteArray status(PQgetvalue(r.get(), 0, 0));
            if (status == "committed")
                return CommitOutcome::Committed;
            if (status == "aborted")
                return CommitOutcome::NotCommitted;
            // Still in progress: the old session has not ended yet.
        } catch (const Error&) {
            // Not connected again yet.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return CommitOutcome::Unknown;
}

// ---- Whole store ---------------------------------------------------------------

bool PostgresEngine::hasFeature(Feature feature) const {
    switch (feature) {
    case Feature::Snapshots:
        return true;
    case Feature::FileBackup:
        return false; // the server's own tools copy it
    }
    return false;
}

QString PostgresEngine::quickCheck() {
    try {
        const QString state = inspect();
        return state.isEmpty() ? QStringLiteral("o banco de dados não tem as tabelas do sistema")
                               : state;
    } catch (const Error& e) {
        return e.message();
    }
}

std::unique_ptr<Engine> createPostgresEngine(const QString& connection, const Regional& regional) {
    return std::make_unique<PostgresEngine>(connection, regional);
}

PostgresEngine::CommitProbe PostgresEngine::commitProbe;

} // namespace orvela::detail
