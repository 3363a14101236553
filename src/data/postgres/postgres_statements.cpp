// The server engine's statements: values bound as text, results read from
// libpq's own buffers, long reads on a snapshot connection, whole tables
// appended with COPY.

#include "data/postgres/postgres_engine.h"

#include "data/core/row_store.h"
#include "data/core/sql_text.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace orvela::detail::pg {

namespace {

// Type OIDs of the server's built-in types.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kNumeric = 1700;

bool isInteger(Oid t) {
    return t == kInt8 || t == kInt2 || t == kInt4;
}
bool isNumeric(Oid t) {
    return isInteger(t) || t == kFloat4 || t == kFloat8 || t == kNumeric || t == kBool;
}

QByteArray numberText(double v) {
    // The shortest text that reads back as the same double.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(r.ptr - buf));
}

QByteArray isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

QDate dateOf(const char* v, int len) {
    if (len != 10 || v[4] != '-' || v[7] != '-')
        return {};
    const auto num = [&](int from, int n) {
        int out = 0;
        for (int i = from; i < from + n; ++i) {
            if (v[i] < '0' || v[i] > '9')
                return -1;
            out = out * 10 + (v[i] - '0');
        }
        return out;
    };
    return QDate(num(0, 4), num(5, 2), num(8, 2));
}

bool parseLong(const char* v, int len, qint64* out) {
    const auto r = std::from_chars(v, v + len, *out);
    return r.ec == std::errc() && r.ptr == v + len;
}

bool parseDouble(const char* v, int len, double* out) {
    if (len > 0 && *v == '+') {
        ++v;
        --len;
    }
    const auto r = std::from_chars(v, v + len, *out);
    return len > 0 && r.ec == std::errc() && r.ptr == v + len;
}

/// A number as a field of `type` holds it; false when the text is none.
bool numberOf(const PGresult* r, int row, int c, FieldType type, QVariant* out) {
    const char* v = PQgetvalue(r, row, c);
    const int len = PQgetlength(r, row, c);
    if (PQftype(r, c) == kBool) {
        *out = type == FieldType::Integer ? QVariant(qlonglong(*v == 't'))
                                          : QVariant(double(*v == 't'));
        return true;
    }
    qint64 i = 0;
    if (parseLong(v, len, &i)) {
        *out = type == FieldType::Integer ? QVariant(qlonglong(i)) : QVariant(double(i));
        return true;
    }
    double d = 0;
    if (!parseDouble(v, len, &d))
        return false;
    if (type == FieldType::Integer && d == std::floor(d) && std::fabs(d) < 9.0e15)
        *out = qlonglong(d);
    else
        *out = d;
    return true;
}

} // namespace

QString nullsFirst(const QString& sql) {
    if (!sql.contains(QStringLiteral("ORDER"), Qt::CaseInsensitive))
        return sql;
    QList<sql::Token> t = sql::tokenize(sql);
    using K = sql::Token::Kind;
    const std::vector<int> depth = adapt::findClauses(t).depth;
    const auto next = [&](qsizetype i) {
        while (i < t.size() && t[i].kind == K::Space)
            ++i;
        return i;
    };
    bool changed = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"ORDER"))
            continue;
        const qsizetype by = next(i + 1);
        if (by >= t.size() || !t[by].isWord(u"BY"))
            continue;
        const int d = depth[size_t(i)];
        qsizetype first = -1, last = -1; // the term's first and last tokens
        bool hasNulls = false, descending = false;
        // The hidden key is never null: left as it is, its order is the
        // primary key's index.
        const auto isKey = [&] {
            qsizetype end = last;
            while (end > first &&
                   (t[end].isWord(u"ASC") || t[end].isWord(u"DESC") || t[end].kind == K::Space))
                --end;
            return t[end].isWord(QString::fromLatin1(kHiddenKeyColumn)) &&
                   (end == first || (end == first + 2 && t[first + 1].text == u'.'));
        };
        const auto close = [&] {
            if (last >= 0 && !hasNulls && !isKey()) {
                t[last].text +=
                    descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
                changed = true;
            }
            first = last = -1;
            hasNulls = descending = false;
        };
        qsizetype k = by + 1;
        for (; k < t.size(); ++k) {
            const sql::Token& x = t[k];
            const int at = depth[size_t(k)];
            if (at < d)
                break;
            if (at == d) {
                if (x.kind == K::Symbol && (x.text == u',' || x.text == u';')) {
                    close();
                    if (x.text == u';')
                        break;
                    continue;
                }
                if (x.isWord(u"LIMIT") || x.isWord(u"OFFSET") || x.isWord(u"FETCH") ||
                    x.isWord(u"FOR") || x.isWord(u"UNION") || x.isWord(u"EXCEPT") ||
                    x.isWord(u"INTERSECT") || x.isWord(u"ROWS") || x.isWord(u"RANGE") ||
                    x.isWord(u"GROUPS"))
                    break;
                if (x.isWord(u"NULLS"))
                    hasNulls = true;
                if (x.isWord(u"DESC"))
                    descending = true;
                else if (x.isWord(u"ASC"))
                    descending = false;
            }
            if (x.kind != K::Space) {
                if (first < 0)
                    first = k;
                last = k;
            }
        }
        close();
        i = k - 1;
    }
    return changed ? sql::join(t) : sql;
}

Params::Params(const std::vector<QVariant>& values) {
    text.reserve(values.size());
    for (const QVariant& v : values) {
        QByteArray t;
        bool null = false;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            null = true;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            t = numberText(v.toDouble());
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            t = QByteArray::number(v.toLongLong());
            break;
        case QMetaType::Bool:
            t = v.toBool() ? "1" : "0";
            break;
        case QMetaType::QDate:
            null = !v.toDate().isValid();
            t = isoDate(v.toDate());
            break;
        default:
            t = v.toString().toUtf8();
            // A server text cannot hold a NUL; libpq would cut the value
            // there without a word.
            if (t.contains('\0'))
                throw Error(QStringLiteral("O texto \"%1\" tem um caractere nulo (código 0), que "
                                           "o banco de dados no servidor não guarda. Nada foi "
                                           "gravado; tire esse caractere e tente de novo.")
                                .arg(v.toString().remove(QChar(0)).left(40)),
                            ErrorKind::Conversion);
        }
        if (null)
            t = QByteArray();
        else if (t.isNull())
            t = QByteArray(""); // an empty text, not a null
        text.push_back(t);
        pointers.push_back(nullptr);
    }
    for (size_t i = 0; i < text.size(); ++i)
        pointers[i] = text[i].isNull() ? nullptr : text[i].constData();
}

QVariant readValue(const PGresult* r, int row, int c, FieldType type) {
    if (row < 0 || row >= PQntuples(r) || PQgetisnull(r, row, c))
        return {};
    const char* v = PQgetvalue(r, row, c);
    const int len = PQgetlength(r, row, c);
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return QString::fromUtf8(v, len);
    case FieldType::Number:
    case FieldType::Integer: {
        QVariant out;
        return numberOf(r, row, c, type, &out) ? out : QVariant(QString::fromUtf8(v, len));
    }
    case FieldType::Date: {
        const QDate d = dateOf(v, len);
        return d.isValid() ? QVariant(d) : QVariant(QString::fromUtf8(v, len));
    }
    }
    return {};
}

QVariant rawValue(const PGresult* r, int row, int c) {
    if (row < 0 || row >= PQntuples(r) || PQgetisnull(r, row, c))
        return {};
    const Oid t = PQftype(r, c);
    if (isNumeric(t))
        return readValue(r, row, c,
                         isInteger(t) || t == kBool ? FieldType::Integer : FieldType::Number);
    // Dates as the file engine holds them: yyyy-MM-dd texts.
    return readValue(r, row, c, FieldType::Text);
}

void packValue(const PGresult* r, int row, int c, FieldType type, PackedRows& into) {
    if (PQgetisnull(r, row, c)) {
        into.putNull();
        return;
    }
    if (type == FieldType::Text || type == FieldType::Memo) {
        into.putText(PQgetvalue(r, row, c), PQgetlength(r, row, c));
        return;
    }
    const QVariant v = readValue(r, row, c, type);
    if (v.typeId() == QMetaType::Double)
        into.putNumber(v.toDouble());
    else if (v.typeId() == QMetaType::LongLong)
        into.putInteger(v.toLongLong());
    else
        into.put(v);
}

QHash<QString, QString> spellingsOf(const QString& sql) {
    QHash<QString, QString> out;
    bool afterAs = false;
    for (const sql::Token& t : sql::tokenize(sql)) {
        if (t.kind == sql::Token::Kind::Space)
            continue;
        if (t.kind == sql::Token::Kind::Word) {
            const QString key = t.text.toLower();
            if (afterAs || !out.contains(key))
                out.insert(key, t.text);
            afterAs = t.isWord(u"AS");
        } else {
            afterAs = false;
        }
    }
    return out;
}

QList<int> parametersUsed(const QString& sql) {
    const QList<sql::Token> tokens = sql::tokenize(sql);
    QList<int> used;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i].kind == sql::Token::Kind::Symbol && tokens[i].text == u'$' &&
            tokens[i + 1].kind == sql::Token::Kind::Number)
            used.append(tokens[i + 1].text.toInt());
    return used;
}

std::vector<Oid> parameterTypes(const QString& sql, size_t count) {
    std::vector<Oid> types(count, kTextOid);
    for (const int n : parametersUsed(sql))
        if (n >= 1 && size_t(n) <= count)
            types[size_t(n - 1)] = 0;
    return types;
}

int parameterCount(const QString& sql) {
    const QList<sql::Token> tokens = sql::tokenize(sql);
    int count = 0;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i].kind == sql::Token::Kind::Symbol && tokens[i].text == u'$' &&
            tokens[i + 1].kind == sql::Token::Kind::Number)
            count = std::max(count, tokens[i + 1].text.toInt());
    return count;
}

ResultColumn describeColumn(const PostgresEngine& engine, const PGresult* r, int c,
                            const QHash<QString, QString>& spellings) {
    const QString folded = QString::fromUtf8(PQfname(r, c));
    ResultColumn out;
    out.name = spellings.value(folded, folded);
    if (const ColumnOrigin* o = engine.origin(r, c)) {
        out.table = o->table->name;
        out.column = o->column;
        out.type = o->type;
        if (folded == o->column.toLower())
            out.name = o->column;
        return out;
    }
    // An expression, typed as the file engine types one by its value: any
    // number is a Number.
    const Oid t = PQftype(r, c);
    out.type = isNumeric(t) ? FieldType::Number : t == kDate ? FieldType::Date : FieldType::Text;
    return out;
}

namespace {

/// Reading the current row of a result, shared by both kinds of statement.
class ResultReader : public Prepared {
public:
    ResultReader(PostgresEngine& engine, const QString& sql)
        : m_engine(engine)
        , m_sql(sql)
        , m_values(size_t(parameterCount(sql))) {}

    void bind(int index, const QVariant& value) override {
        // A number the statement does not use is left out: the server
        // refuses more values than the statement takes.
        if (index >= 0 && size_t(index) < m_values.size())
            m_values[size_t(index)] = value;
    }
    QVariant column(int c) override {
        return m_result ? rawValue(m_result.get(), m_row, c) : QVariant();
    }
    int columnCount() override {
        const PGresult* r = shape();
        return r ? PQnfields(r) : 0;
    }
    ResultColumn describe(int c) override {
        if (m_spellings.isEmpty())
            m_spellings = spellingsOf(m_sql);
        return describeColumn(m_engine, shape(), c, m_spellings);
    }
    QVariant value(int c, FieldType type) override {
        return m_result ? readValue(m_result.get(), m_row, c, type) : QVariant();
    }
    qint64 key(int c) override {
        qint64 k = 0;
        if (m_result && m_row >= 0 && m_row < PQntuples(m_result.get()))
            parseLong(PQgetvalue(m_result.get(), m_row, c), PQgetlength(m_result.get(), m_row, c),
                      &k);
        return k;
    }
    void pack(int c, FieldType type, PackedRows& into) override {
        if (m_result && m_row >= 0 && m_row < PQntuples(m_result.get()))
            packValue(m_result.get(), m_row, c, type, into);
        else
            into.putNull();
    }

protected:
    /// A result that describes the columns, running nothing that writes.
    virtual const PGresult* shape() = 0;
    bool onRow() const {
        return m_result && PQresultStatus(m_result.get()) == PGRES_TUPLES_OK && m_row >= 0 &&
               m_row < PQntuples(m_result.get());
    }
    int rows() const {
        return m_result && PQresultStatus(m_result.get()) == PGRES_TUPLES_OK
                   ? PQntuples(m_result.get())
                   : 0;
    }

    PostgresEngine& m_engine;
    QString m_sql;
    std::vector<QVariant> m_values;
    Result m_result;
    int m_row = -1;
    QHash<QString, QString> m_spellings;
};

/// A statement on the main connection; a run returns all its rows at once.
class Statement : public ResultReader {
public:
    using ResultReader::ResultReader;

    bool step() override {
        if (!m_ran) {
            m_result = m_engine.run(m_sql, m_values);
            m_ran = true;
            m_row = -1;
        }
        if (m_row < rows())
            ++m_row;
        return m_row < rows();
    }
    void reset() override {
        m_result.reset();
        m_ran = false;
        m_row = -1;
    }

protected:
    const PGresult* shape() override {
        if (m_result && PQresultStatus(m_result.get()) == PGRES_TUPLES_OK)
            return m_result.get();
        if (!m_described)
            m_described = m_engine.describeStatement(m_sql, m_values);
        return m_described.get();
    }

private:
    bool m_ran = false;
    Result m_described;
};

constexpr int kFetchRows = 4096;

/// A read-only statement on a connection of its own, in a transaction that
/// keeps the snapshot of its first step, read through a cursor a batch at a
/// time.
class Snapshot : public ResultReader {
public:
    using ResultReader::ResultReader;
    ~Snapshot() override { finish(); }

    bool step() override {
        if (!m_started)
            start();
        if (m_row + 1 >= rows() && !m_last)
            fetch();
        if (m_row < rows())
            ++m_row;
        return m_row < rows();
    }
    void reset() override {
        finish();
        m_result.reset();
        m_started = false;
        m_last = false;
        m_row = -1;
    }

protected:
    const PGresult* shape() override {
        if (!m_started)
            start();
        return m_result.get();
    }

private:
    /// A simple statement on the snapshot's connection, bounded as every call.
    Result exec(const QByteArray& sql) {
        return m_engine.call(m_conn.get(), false,
                             [&](PGconn* k) { return PQsendQuery(k, sql.constData()); });
    }

    void start() {
        m_conn = m_engine.takeIdle();
        try {
            Result begun = exec(kBegin);
            if (PQstatus(m_conn.get()) == CONNECTION_BAD) {
                // A pooled connection the server dropped meanwhile: nothing
                // was read on it, so a new one takes its place.
                m_conn = m_engine.connect();
                begun = exec(kBegin);
            }
            checked(begun.get());
            const QByteArray declare = "DECLARE orvela_rows NO SCROLL CURSOR FOR " + m_sql.toUtf8();
            const Params p(m_values);
            const std::vector<Oid> types = parameterTypes(m_sql, m_values.size());
            const Result declared = m_engine.call(m_conn.get(), false, [&](PGconn* k) {
                return PQsendQueryParams(k, declare.constData(), p.count(), types.data(),
                                         p.pointers.data(), nullptr, nullptr, 0);
            });
            checked(declared.get());
        } catch (const Error&) {
            m_conn.reset(); // cut or refused: not to be used again
            throw;
        }
        m_started = true;
        fetch();
    }

    void fetch() {
        static const QByteArray sql =
            "FETCH " + QByteArray::number(kFetchRows) + " FROM orvela_rows";
        try {
            m_result = exec(sql);
        } catch (const Error&) {
            m_conn.reset();
            throw;
        }
        m_row = -1;
        checked(m_result.get());
        if (PQntuples(m_result.get()) < kFetchRows) {
            // The rows are all here: the server's side can end now.
            m_last = true;
            finish();
        }
    }

    void finish() {
        if (!m_conn)
            return;
        try {
            exec("COMMIT");
        } catch (const Error&) {
            m_conn.reset();
            return;
        }
        m_engine.giveBack(std::move(m_conn));
    }

    void checked(const PGresult* r) {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK)
            return;
        const Error e = m_engine.errorOf(m_conn.get(), r, false);
        if (PQstatus(m_conn.get()) == CONNECTION_OK) {
            try {
                exec("ROLLBACK");
            } catch (const Error&) {
                m_conn.reset();
            }
        }
        m_engine.giveBack(std::move(m_conn));
        m_result.reset();
        throw e;
    }

    static constexpr const char* kBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    Conn m_conn;
    bool m_started = false;
    bool m_last = false;
};

/// One value in COPY's text form.
void appendCopyValue(QByteArray& out, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += "\\N";
        return;
    case QMetaType::Double:
        out += numberText(v.toDouble());
        return;
    case QMetaType::LongLong:
    case QMetaType::Int:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::QDate:
        out += v.toDate().isValid() ? isoDate(v.toDate()) : QByteArray("\\N");
        return;
    default:
        break;
    }
    const QByteArray t = v.toString().toUtf8();
    for (const char ch : t) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
}

} // namespace

} // namespace orvela::detail::pg

namespace orvela::detail {

using namespace pg;

std::unique_ptr<Prepared> PostgresEngine::prepareNative(const QString& sql) {
    return std::make_unique<pg::Statement>(*this, nullsFirst(sql));
}

std::unique_ptr<Prepared> PostgresEngine::openSnapshot(const QString& sql) {
    return std::make_unique<Snapshot>(*this, nullsFirst(sql));
}

Conn PostgresEngine::takeIdle() {
    if (m_idle.empty())
        return connect();
    Conn c = std::move(m_idle.back());
    m_idle.pop_back();
    return c;
}

void PostgresEngine::giveBack(Conn conn) {
    if (conn && PQstatus(conn.get()) == CONNECTION_OK &&
        PQtransactionStatus(conn.get()) == PQTRANS_IDLE && m_idle.size() < 4)
        m_idle.push_back(std::move(conn));
}

void PostgresEngine::appendRows(const TableDef& table, RowSource& rows) {
    if (m_lost && m_depth > 0)
        lostInTransaction();
    PGconn* c = live();
    QStringList columns;
    for (const FieldDef& f : table.fields)
        columns.append(f.name);
    columns.append(table.hiddenKey);
    // A whole table may take longer than any statement should; the bound
    // comes back with the transaction's end.
    if (m_depth > 0)
        exec("SET LOCAL statement_timeout = 0");
    const QByteArray copy = QStringLiteral("COPY %1 (%2) FROM STDIN")
                                .arg(table.name, columns.join(QStringLiteral(", ")))
                                .toUtf8();
    {
        const Result started(PQexec(c, copy.constData()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN)
            throw errorOf(c, started.get(), true);
    }
    const auto send = [&](QByteArray& buffer) {
        if (!buffer.isEmpty() && PQputCopyData(c, buffer.constData(), int(buffer.size())) != 1)
            throw errorOf(c, nullptr, true);
        buffer.clear();
    };
    QByteArray buffer;
    const int fields = int(columns.size());
    try {
        while (rows.step()) {
            for (int i = 0; i < fields; ++i) {
                if (i > 0)
                    buffer += '\t';
                appendCopyValue(buffer, rows.value(i));
            }
            buffer += '\n';
            if (buffer.size() > (1 << 18))
                send(buffer);
        }
        send(buffer);
    } catch (...) {
        if (PQstatus(c) == CONNECTION_OK) {
            PQputCopyEnd(c, "interrompida");
            while (PGresult* r = PQgetResult(c))
                PQclear(r);
        }
        throw;
    }
    if (PQputCopyEnd(c, nullptr) != 1)
        throw errorOf(c, nullptr, true);
    Result done(PQgetResult(c));
    while (PGresult* r = PQgetResult(c))
        PQclear(r);
    check(c, done.get(), true);
    // Rows added later get keys after the ones kept.
    exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                        "coalesce(max(%2), 0) + 1, false) FROM %1")
             .arg(table.name.toLower(), table.hiddenKey.toLower())
             .toUtf8()
             .constData());
}

} // namespace orvela::detail
