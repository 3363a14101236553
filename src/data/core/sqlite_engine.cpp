#include "data/core/sqlite_engine.h"

#include "data/core/errors.h"
#include "data/core/sql_adapt.h"
#include "data/core/value_text.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace orvela::detail {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr qsizetype kChunk = 512;
constexpr int kRowCacheSize = 20000;

QString fromUtf8(const unsigned char* text, int bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

QString columnText(sqlite3_stmt* s, int col) {
    return fromUtf8(sqlite3_column_text(s, col), sqlite3_column_bytes(s, col));
}

/// 'yyyy-MM-dd' as stored; an invalid text gives a null date.
QDate isoDate(QStringView t) {
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    bool okY = false, okM = false, okD = false;
    const int y = t.mid(0, 4).toInt(&okY);
    const int m = t.mid(5, 2).toInt(&okM);
    const int d = t.mid(8, 2).toInt(&okD);
    return okY && okM && okD ? QDate(y, m, d) : QDate();
}

QString isoText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

bool parseCNumber(const QString& t, double* out) {
    const QByteArray b = t.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), *out);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}

/// A column's value as the program holds it, by the column's type.
QVariant readValue(sqlite3_stmt* s, int col, FieldType type) {
    const int kind = sqlite3_column_type(s, col);
    if (kind == SQLITE_NULL)
        return {};
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return columnText(s, col);
    case FieldType::Number:
    case FieldType::Integer: {
        if (kind == SQLITE_INTEGER)
            return type == FieldType::Integer ? QVariant(qlonglong(sqlite3_column_int64(s, col)))
                                              : QVariant(double(sqlite3_column_int64(s, col)));
        if (kind == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(s, col);
            if (type == FieldType::Integer && d == std::floor(d) && std::fabs(d) < 9.0e15)
                return qlonglong(d);
            return d;
        }
        const QString t = columnText(s, col);
        double d = 0;
        return parseCNumber(t, &d) ? QVariant(d) : QVariant(t);
    }
    case FieldType::Date: {
        const QString t = columnText(s, col);
        const QDate d = isoDate(t);
        return d.isValid() ? QVariant(d) : QVariant(t);
    }
    }
    return {};
}

/// Type of a result column: declared type where the column comes from a
/// table, else what the value itself is.
FieldType typeFromDecl(const char* decl, sqlite3_stmt* s, int col) {
    if (decl) {
        const QByteArray d = QByteArray(decl).toUpper();
        if (d.contains("DATE"))
            return FieldType::Date;
        if (d.contains("INT"))
            return FieldType::Integer;
        if (d.contains("DOUB") || d.contains("REAL") || d.contains("FLOA") || d.contains("NUM"))
            return FieldType::Number;
        if (d.contains("LONGTEXT"))
            return FieldType::Memo;
        return FieldType::Text;
    }
    const int kind = s ? sqlite3_column_type(s, col) : SQLITE_NULL;
    return kind == SQLITE_INTEGER || kind == SQLITE_FLOAT ? FieldType::Number : FieldType::Text;
}

const char* declaredType(FieldType type) {
    switch (type) {
    case FieldType::Text:
        return "VARCHAR(255)";
    case FieldType::Memo:
        return "LONGTEXT";
    case FieldType::Number:
        return "DOUBLE";
    case FieldType::Integer:
        return "INTEGER";
    case FieldType::Date:
        return "DATE";
    }
    return "VARCHAR(255)";
}

bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const auto numeric = [](const QVariant& v) {
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
    };
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    return a.typeId() == b.typeId() && a == b;
}

// ---- SQL functions -------------------------------------------------------

/// LIKE with % and _, ignoring case also for accented letters.
bool likeMatch(const QString& pattern, const QString& text, QChar escape) {
    const QString p = pattern.toCaseFolded();
    const QString s = text.toCaseFolded();
    qsizetype pi = 0, si = 0, starP = -1, starS = -1;
    while (si < s.size()) {
        if (pi < p.size()) {
            const QChar c = p[pi];
            if (!escape.isNull() && c == escape && pi + 1 < p.size()) {
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (c == u'%') {
                starP = pi++;
                starS = si;
                continue;
            } else if (c == u'_' || c == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP + 1;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

QString argText(sqlite3_value* v) {
    return fromUtf8(sqlite3_value_text(v), sqlite3_value_bytes(v));
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar escape;
    if (argc == 3) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.toCaseFolded()[0];
    }
    sqlite3_result_int(ctx, likeMatch(argText(argv[0]), argText(argv[1]), escape) ? 1 : 0);
}

/// A stored date as the user reads it, so LIKE patterns such as "%03/2016%" work.
void dateTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString t = argText(argv[0]);
    const QDate d = isoDate(t);
    const auto* regional = static_cast<const Regional*>(sqlite3_user_data(ctx));
    const QByteArray out = (d.isValid() ? formatDate(d, *regional) : t).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void startsWithFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int(ctx, argText(argv[0]).startsWith(argText(argv[1]), Qt::CaseInsensitive));
}

// ---- How SQLite writes what the statements need ------------------------------

class SqliteDialect : public Dialect {
public:
    QString parameter(int index) const override { return QStringLiteral("?%1").arg(index + 1); }
    QString dateAsText(const QString& column) const override {
        return QStringLiteral("orvela_datetext(%1)").arg(column);
    }
    // The engine's LIKE is replaced by likeFunction, which folds case fully.
    QString like(const QString& value, const QString& pattern, bool negated) const override {
        return QStringLiteral("%1 %2 %3")
            .arg(value, negated ? QStringLiteral("NOT LIKE") : QStringLiteral("LIKE"), pattern);
    }
    // Every table's hidden key is an alias of SQLite's rowid.
    QString rowKey(const QString& ref) const override {
        return ref + u'.' + QLatin1String(kHiddenKeyColumn);
    }
};

const SqliteDialect& dialect() {
    static const SqliteDialect d;
    return d;
}

/// Binds every value the statement has a place for.
void bindAll(Statement& st, const QList<QVariant>& params) {
    const int expected = sqlite3_bind_parameter_count(st.handle());
    for (int i = 0; i < expected; ++i)
        st.bind(i + 1, params.value(i));
}

/// The functions the adapted statements call, on any connection to the file.
void registerFunctions(sqlite3* db, const Regional* regional) {
    const int text = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "like", 2, text, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, text, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "orvela_datetext", 1, text, const_cast<Regional*>(regional),
                            dateTextFunction, nullptr, nullptr);
    sqlite3_create_function(db, "orvela_startswith", 2, text, nullptr, startsWithFunction, nullptr,
                            nullptr);
}

// ---- Cursors --------------------------------------------------------------

QString columnList(const QList<FieldDef>& fields) {
    QStringList names;
    for (const FieldDef& f : fields)
        names.append(f.name);
    return names.join(QStringLiteral(", "));
}

/// Writes rows of one table by rowid, refusing a row that another connection
/// changed or deleted since it was read.
class RowWriter {
public:
    RowWriter(SqliteEngine& engine, QString table, QList<FieldDef> fields)
        : m_engine(engine)
        , m_table(std::move(table))
        , m_fields(std::move(fields)) {}

    qint64 insert(const Row& values) {
        QStringList cols, marks;
        for (const FieldDef& f : m_fields) {
            cols.append(f.name);
            marks.append(QStringLiteral("?"));
        }
        Statement st(m_engine, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(m_table, cols.join(u','), marks.join(u',')));
        for (int i = 0; i < m_fields.size(); ++i)
            st.bind(i + 1, values.value(i));
        st.run();
        return sqlite3_last_insert_rowid(m_engine.db());
    }

    void update(qint64 rowid, const Row& old, const Row& values) {
        quint64 mask = 0;
        for (int i = 0; i < m_fields.size(); ++i)
            if (!sameValue(old.value(i), values.value(i)))
                mask |= quint64(1) << i;
        if (mask == 0)
            return;
        // One statement text per set of changed columns, built once.
        QString& sql = m_updateSql[mask];
        if (sql.isEmpty()) {
            QStringList sets;
            for (int i = 0; i < m_fields.size(); ++i)
                if (mask & (quint64(1) << i))
                    sets.append(m_fields[i].name + QStringLiteral(" = ?"));
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(m_table, sets.join(u','), unchangedSince());
        }
        Statement st(m_engine, sql);
        int n = 1;
        for (int i = 0; i < m_fields.size(); ++i)
            if (mask & (quint64(1) << i))
                st.bind(n++, values.value(i));
        bindOld(st, n, rowid, old);
        st.run();
        if (sqlite3_changes(m_engine.db()) == 0)
            throw RecordChangedError();
    }

    void remove(qint64 rowid, const Row& old) {
        Statement st(m_engine,
                     QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, unchangedSince()));
        bindOld(st, 1, rowid, old);
        st.run();
        if (sqlite3_changes(m_engine.db()) == 0)
            throw RecordChangedError();
    }

private:
    QString unchangedSince() const {
        QString where = QStringLiteral("rowid = ?");
        for (const FieldDef& f : m_fields)
            where += QStringLiteral(" AND %1 IS ?").arg(f.name);
        return where;
    }
    void bindOld(Statement& st, int n, qint64 rowid, const Row& old) {
        st.bind(n++, qlonglong(rowid));
        for (int i = 0; i < m_fields.size(); ++i)
            st.bind(n++, old.value(i));
    }

    SqliteEngine& m_engine;
    QString m_table;
    QList<FieldDef> m_fields;
    QHash<quint64, QString> m_updateSql;
};

/// A whole table in rowid order, read a chunk at a time: opening costs the
/// same for ten rows or a million. Rows added by others after opening stay
/// out (rowid beyond the one seen at opening).
class TableCursor : public Cursor {
public:
    TableCursor(SqliteEngine& engine, const TableDef& def)
        : m_engine(engine)
        , m_def(def)
        , m_writer(engine, def.name, def.fields)
        , m_cols(columnList(def.fields))
        , m_cache(kRowCacheSize) {
        Statement st(engine, QStringLiteral("SELECT max(rowid) FROM %1").arg(def.name));
        m_maxRowid = st.step() ? sqlite3_column_int64(st.handle(), 0) : 0;
    }

    const QList<FieldDef>& fields() const override { return m_def.fields; }
    bool canWrite() const override { return true; }

    bool fetch(qsizetype i) override {
        while (i >= qsizetype(m_keys.size()) && !m_done)
            fetchChunk();
        return i >= 0 && i < qsizetype(m_keys.size());
    }

    qsizetype count() override {
        if (!m_done)
            fetchKeysUpTo(m_maxRowid);
        return qsizetype(m_keys.size());
    }
    qsizetype knownCount() override { return qsizetype(m_keys.size()); }
    bool complete() override { return m_done; }

    Row row(qsizetype i) override {
        const qint64 key = m_keys.at(i);
        if (const Row* cached = m_cache.object(key))
            return *cached;
        Statement st(m_engine,
                     QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(m_cols, m_def.name));
        st.bind(1, qlonglong(key));
        Row r(m_def.fields.size());
        if (st.step())
            r = readRow(st.handle(), 0);
        // A row deleted by another connection reads as empty.
        m_cache.insert(key, new Row(r));
        return r;
    }

    RowKey writeInsert(const Row& values) override { return qlonglong(m_writer.insert(values)); }
    void placeInserted(qsizetype at, const RowKey& key, const Row& values) override {
        at = std::clamp<qsizetype>(at, 0, qsizetype(m_keys.size()));
        m_keys.insert(m_keys.begin() + at, key.toLongLong());
        m_ownInserts.insert(key.toLongLong());
        m_cache.insert(key.toLongLong(), new Row(values));
    }
    void writeUpdate(qsizetype i, const Row& values) override {
        m_writer.update(m_keys.at(i), row(i), values);
    }
    void placeUpdated(qsizetype i, const Row& values) override {
        m_cache.insert(m_keys.at(i), new Row(values));
    }
    void writeDelete(qsizetype i) override { m_writer.remove(m_keys.at(i), row(i)); }
    void placeDeleted(qsizetype i) override {
        m_cache.remove(m_keys.at(i));
        m_ownInserts.erase(m_keys.at(i));
        m_keys.erase(m_keys.begin() + i);
    }

    qsizetype findPrefix(int field, const QString& text) override {
        const QString col = m_def.fields.at(field).name;
        const QString expr = m_def.fields.at(field).type == FieldType::Date
                                 ? QStringLiteral("orvela_datetext(%1)").arg(col)
                                 : col;
        Statement st(m_engine, QStringLiteral("SELECT rowid FROM %1 WHERE rowid <= ? AND "
                                              "orvela_startswith(%2, ?) ORDER BY rowid LIMIT 1")
                                   .arg(m_def.name, expr));
        st.bind(1, qlonglong(m_maxRowid));
        st.bind(2, text);
        std::optional<qint64> hit;
        if (st.step())
            hit = sqlite3_column_int64(st.handle(), 0);
        if (hit && !m_done)
            fetchKeysUpTo(*hit);
        qsizetype best = -1;
        for (qsizetype i = 0; i < qsizetype(m_keys.size()); ++i) {
            const qint64 k = m_keys[i];
            if ((hit && k == *hit) ||
                (m_ownInserts.count(k) && k > m_maxRowid && startsWith(row(i), field, text))) {
                best = i;
                break;
            }
        }
        return best;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(m_keys.at(i)); }
    qsizetype indexOfKey(const RowKey& wanted) override {
        const qint64 key = wanted.toLongLong();
        auto it = std::find(m_keys.begin(), m_keys.end(), key);
        if (it == m_keys.end() && !m_done && key <= m_maxRowid) {
            // Keys come in rowid order: read only as far as this one.
            fetchKeysUpTo(key);
            it = std::find(m_keys.begin(), m_keys.end(), key);
        }
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    void forgetReadValues() override { m_cache.clear(); }

private:
    bool startsWith(const Row& r, int field, const QString& text) const {
        const QVariant v = r.value(field);
        return !v.isNull() && v.toString().startsWith(text, Qt::CaseInsensitive);
    }

    Row readRow(sqlite3_stmt* s, int firstCol) const {
        Row r(m_def.fields.size());
        for (int c = 0; c < m_def.fields.size(); ++c)
            r[c] = readValue(s, firstCol + c, m_def.fields[c].type);
        return r;
    }

    void fetchChunk() {
        Statement st(m_engine, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? AND "
                                              "rowid <= ? ORDER BY rowid LIMIT %3")
                                   .arg(m_cols, m_def.name)
                                   .arg(kChunk));
        st.bind(1, qlonglong(m_lastFetched));
        st.bind(2, qlonglong(m_maxRowid));
        qsizetype n = 0;
        while (st.step()) {
            const qint64 key = sqlite3_column_int64(st.handle(), 0);
            m_keys.push_back(key);
            m_cache.insert(key, new Row(readRow(st.handle(), 1)));
            m_lastFetched = key;
            ++n;
        }
        if (n < kChunk)
            m_done = true;
    }

    /// Keys only, for counting and positioning without reading the rows.
    void fetchKeysUpTo(qint64 bound) {
        Statement st(m_engine, QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ? AND rowid <= ? "
                                              "ORDER BY rowid")
                                   .arg(m_def.name));
        st.bind(1, qlonglong(m_lastFetched));
        st.bind(2, qlonglong(std::min(bound, m_maxRowid)));
        while (st.step()) {
            m_lastFetched = sqlite3_column_int64(st.handle(), 0);
            m_keys.push_back(m_lastFetched);
        }
        if (bound >= m_maxRowid)
            m_done = true;
    }

    SqliteEngine& m_engine;
    TableDef m_def;
    RowWriter m_writer;
    QString m_cols;
    std::vector<qint64> m_keys;
    std::set<qint64> m_ownInserts;
    qint64 m_maxRowid = 0;
    qint64 m_lastFetched = 0;
    bool m_done = false;
    QCache<qint64, Row> m_cache;
};

/// A statement's whole result, read at opening (so no read stays open
/// between user actions) and packed tightly in memory: for statements whose
/// rows cannot be read back by key (grouping, aggregates, DISTINCT, ...) and
/// for queries opened inside a transaction, which see its writes as they were.
class QueryCursor : public Cursor {
public:
    QueryCursor(SqliteEngine& engine, const AdaptedStatement& adapted, bool readOnly,
                int maxRecords)
        : m_engine(engine) {
        const bool withKey = !readOnly && !adapted.sqlWithKey.isEmpty();
        Statement st(engine, withKey ? adapted.sqlWithKey : adapted.sql);
        bindAll(st, adapted.params);
        const int cols = st.columnCount();
        bool first = true;
        while ((maxRecords <= 0 || qsizetype(m_offsets.size()) < maxRecords) && st.step()) {
            if (first) {
                describe(st.handle(), cols, adapted, readOnly, true);
                first = false;
            }
            append(st.handle());
        }
        if (first) // no row: a finished statement has no values to look at
            describe(st.handle(), cols, adapted, readOnly, false);
    }

    const QList<FieldDef>& fields() const override { return m_fields; }
    bool canWrite() const override { return m_writer != nullptr; }
    bool fetch(qsizetype i) override { return i >= 0 && i < qsizetype(m_offsets.size()); }
    qsizetype count() override { return qsizetype(m_offsets.size()); }
    qsizetype knownCount() override { return count(); }
    bool complete() override { return true; }

    Row row(qsizetype i) override {
        const qint64 off = m_offsets.at(i);
        if (off < 0)
            return m_overrides.at(-off - 1);
        Row r(m_fields.size());
        const char* p = m_arena.data() + off;
        for (int c = 0; c < m_fields.size(); ++c)
            r[c] = unpack(p);
        return r;
    }

    RowKey writeInsert(const Row& values) override {
        return qlonglong(m_writer->insert(writable(values)));
    }
    void placeInserted(qsizetype at, const RowKey& key, const Row& values) override {
        at = std::clamp<qsizetype>(at, 0, qsizetype(m_offsets.size()));
        m_overrides.push_back(values);
        m_offsets.insert(m_offsets.begin() + at, -qint64(m_overrides.size()));
        m_keys.insert(m_keys.begin() + at, key.toLongLong());
    }
    void writeUpdate(qsizetype i, const Row& values) override {
        m_writer->update(m_keys.at(i), writable(row(i)), writable(values));
    }
    void placeUpdated(qsizetype i, const Row& values) override {
        if (m_offsets[i] < 0) {
            m_overrides[-m_offsets[i] - 1] = values;
        } else {
            m_overrides.push_back(values);
            m_offsets[i] = -qint64(m_overrides.size());
        }
    }
    void writeDelete(qsizetype i) override { m_writer->remove(m_keys.at(i), writable(row(i))); }
    void placeDeleted(qsizetype i) override {
        m_offsets.erase(m_offsets.begin() + i);
        m_keys.erase(m_keys.begin() + i);
    }

    qsizetype findPrefix(int field, const QString& text) override {
        for (qsizetype i = 0; i < count(); ++i) {
            const QVariant v = row(i).value(field);
            const QString s = v.typeId() == QMetaType::QDate
                                  ? formatDate(v.toDate(), m_engine.regional())
                                  : v.toString();
            if (!v.isNull() && s.startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(m_keys.at(i)); }
    qsizetype indexOfKey(const RowKey& key) override {
        const auto it = std::find(m_keys.begin(), m_keys.end(), key.toLongLong());
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    void forgetReadValues() override {} // the result was read whole, at opening

private:
    void describe(sqlite3_stmt* s, int cols, const AdaptedStatement& adapted, bool readOnly,
                  bool hasRow) {
        QString table;
        bool sameTable = !adapted.singleTable.isEmpty();
        for (int c = 0; c < cols; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s, c));
            if (name == QLatin1String(kKeyColumn)) {
                m_rowidColumn = c;
                continue;
            }
            const char* hiddenOrigin = sqlite3_column_origin_name(s, c);
            const char* hiddenOwner = sqlite3_column_table_name(s, c);
            if (hiddenOrigin && hiddenOwner &&
                isHiddenKey(QString::fromUtf8(hiddenOwner), QString::fromUtf8(hiddenOrigin))) {
                m_skipped.push_back(c);
                continue;
            }
            m_fields.append(
                {name, typeFromDecl(sqlite3_column_decltype(s, c), hasRow ? s : nullptr, c)});
            const char* origin = sqlite3_column_origin_name(s, c);
            const char* owner = sqlite3_column_table_name(s, c);
            m_origin.append(origin ? QString::fromUtf8(origin) : QString());
            if (owner) {
                if (table.isEmpty())
                    table = QString::fromUtf8(owner);
                else if (table.compare(QString::fromUtf8(owner), Qt::CaseInsensitive) != 0)
                    sameTable = false;
            }
        }
        if (!readOnly && sameTable && m_rowidColumn >= 0 && !table.isEmpty()) {
            QList<FieldDef> writableFields;
            for (int c = 0; c < m_fields.size(); ++c)
                if (!m_origin[c].isEmpty())
                    writableFields.append({m_origin[c], m_fields[c].type});
            m_writer = std::make_unique<RowWriter>(m_engine, table, writableFields);
        }
    }

    /// The values of the columns that come straight from the table.
    Row writable(const Row& r) const {
        Row out;
        for (int c = 0; c < m_fields.size(); ++c)
            if (!m_origin[c].isEmpty())
                out.append(r.value(c));
        return out;
    }

    void append(sqlite3_stmt* s) {
        m_offsets.push_back(qint64(m_arena.size()));
        int field = 0;
        const int columns = int(m_fields.size()) + (m_rowidColumn >= 0 ? 1 : 0);
        for (int c = 0; c < columns + int(m_skipped.size()); ++c) {
            if (c == m_rowidColumn) {
                m_keys.push_back(sqlite3_column_int64(s, c));
                continue;
            }
            if (std::find(m_skipped.begin(), m_skipped.end(), c) != m_skipped.end())
                continue;
            packColumn(s, c, m_fields[field].type);
            ++field;
        }
        if (m_rowidColumn < 0)
            m_keys.push_back(0);
    }

    /// The common cases straight from SQLite's own buffers: a large result
    /// is read without building a QVariant and a QString for every value.
    void packColumn(sqlite3_stmt* s, int c, FieldType type) {
        const int kind = sqlite3_column_type(s, c);
        if (kind == SQLITE_NULL) {
            m_arena.push_back(Null);
        } else if (kind == SQLITE_TEXT && (type == FieldType::Text || type == FieldType::Memo)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const int bytes = sqlite3_column_bytes(s, c);
            m_arena.push_back(Txt);
            put(qint32(bytes));
            m_arena.insert(m_arena.end(), text, text + bytes);
        } else if (type == FieldType::Number && (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER)) {
            m_arena.push_back(Dbl);
            put(sqlite3_column_double(s, c));
        } else if (type == FieldType::Integer && kind == SQLITE_INTEGER) {
            m_arena.push_back(Int);
            put(qlonglong(sqlite3_column_int64(s, c)));
        } else {
            pack(readValue(s, c, type));
        }
    }

    enum Tag : char { Null, Int, Dbl, Txt, Day };
    template <class T> void put(const T& v) {
        const char* b = reinterpret_cast<const char*>(&v);
        m_arena.insert(m_arena.end(), b, b + sizeof(T));
    }
    void pack(const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            m_arena.push_back(Null);
            break;
        case QMetaType::LongLong:
            m_arena.push_back(Int);
            put(v.toLongLong());
            break;
        case QMetaType::Double:
            m_arena.push_back(Dbl);
            put(v.toDouble());
            break;
        case QMetaType::QDate:
            m_arena.push_back(Day);
            put(v.toDate().toJulianDay());
            break;
        default: {
            const QByteArray u = v.toString().toUtf8();
            m_arena.push_back(Txt);
            put(qint32(u.size()));
            m_arena.insert(m_arena.end(), u.constData(), u.constData() + u.size());
        }
        }
    }
    template <class T> static T get(const char*& p) {
        T v;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        return v;
    }
    static QVariant unpack(const char*& p) {
        switch (*p++) {
        case Int:
            return get<qlonglong>(p);
        case Dbl:
            return get<double>(p);
        case Day:
            return QDate::fromJulianDay(get<qint64>(p));
        case Txt: {
            const qint32 n = get<qint32>(p);
            const QString s = QString::fromUtf8(p, n);
            p += n;
            return s;
        }
        default:
            return {};
        }
    }

    SqliteEngine& m_engine;
    QList<FieldDef> m_fields;
    QStringList m_origin; ///< table column of each field; empty for expressions
    int m_rowidColumn = -1;
    std::vector<int> m_skipped; ///< hidden key columns of "select *"
    std::vector<char> m_arena;
    std::vector<qint64> m_offsets; ///< into the arena; negative: -(index in m_overrides) - 1
    std::vector<qint64> m_keys;
    std::vector<Row> m_overrides;
    std::unique_ptr<RowWriter> m_writer;
};

/// Closes a connection of its own, with its statements.
struct ReaderDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementDeleter {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

/// A statement's result as a list of keys, one rowid per table of FROM for
/// each row, in result order; the rows themselves are read by key when they
/// are shown. The key list is read a chunk at a time through a connection of
/// its own that keeps the snapshot of the opening until the list is complete
/// (in WAL mode a reader makes nobody wait); inside a transaction, or with a
/// rollback journal, the whole list is read at opening instead. Rows written
/// through other objects after opening stay out; values are read when shown.
class KeyedQueryCursor : public Cursor {
public:
    KeyedQueryCursor(SqliteEngine& engine, const AdaptedStatement& a, bool readOnly, int maxRecords)
        : m_engine(engine)
        , m_width(int(a.tableRefs.size()))
        , m_params(a.params)
        , m_cache(kRowCacheSize) {
        QStringList keys, match;
        const int firstKey = int(a.params.size()) + 1;
        for (int t = 0; t < m_width; ++t) {
            keys.append(dialect().rowKey(a.tableRefs[t]));
            match.append(QStringLiteral("%1 = ?%2").arg(keys.last()).arg(firstKey + t));
        }
        m_keySelect = QStringLiteral("SELECT %1 FROM %2").arg(keys.join(u','), a.fromList);
        m_condition = a.where.mid(5).trimmed(); // after WHERE
        if (!a.order.isEmpty())
            m_orderBy = QStringLiteral(" ORDER BY ") + a.order.join(QStringLiteral(", "));
        QString keySql = m_keySelect + u' ' + a.where + m_orderBy;
        if (maxRecords > 0)
            keySql += QStringLiteral(" LIMIT %1").arg(maxRecords);
        m_rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                       .arg(a.selectList, a.fromList, match.join(QStringLiteral(" AND ")));

        const bool readAll = engine.inTransaction() || !engine.isWal();
        {
            // No reader may stay open with a rollback journal: every key now.
            // Otherwise a small result is read whole here too, with no
            // connection of its own to open.
            Statement st(engine, keySql);
            bindAll(st, m_params);
            while ((readAll || rows() <= kChunk) && st.step())
                takeKeys(st.handle());
            m_done = readAll || rows() <= kChunk;
        }
        if (!m_done) {
            // A large one goes on through a reader that keeps one snapshot.
            m_keys.clear();
            openReader(keySql);
            readKeys(kChunk);
        }
        describe(a, readOnly);
        if (a.columns.size() == m_fields.size())
            m_columnExprs = a.columns;
    }

    const QList<FieldDef>& fields() const override { return m_fields; }
    bool canWrite() const override { return m_writer != nullptr; }

    bool fetch(qsizetype i) override {
        while (i >= rows() && !m_done)
            readKeys(std::max<qsizetype>(kChunk * 8, i + 1 - rows()));
        return i >= 0 && i < rows();
    }
    qsizetype count() override {
        while (!m_done)
            readKeys(qsizetype(1) << 20);
        return rows();
    }
    qsizetype knownCount() override { return rows(); }
    bool complete() override { return m_done; }

    Row row(qsizetype i) override {
        if (const Row* cached = m_cache.object(i))
            return *cached;
        // What a grid shows next comes with it.
        Statement st(m_engine, m_rowSql);
        bindAll(st, m_params);
        Row wanted(m_fields.size());
        const qsizetype end = std::min(rows(), i + kRowBatch);
        for (qsizetype r = i; r < end; ++r) {
            if (m_cache.contains(r))
                continue;
            sqlite3_reset(st.handle());
            for (int t = 0; t < m_width; ++t)
                st.bind(int(m_params.size()) + 1 + t, qlonglong(key(r, t)));
            // A row deleted by another connection reads as empty.
            Row values(m_fields.size());
            if (st.step())
                values = readRow(st.handle());
            if (r == i)
                wanted = values;
            m_cache.insert(r, new Row(std::move(values)));
        }
        return wanted;
    }

    RowKey writeInsert(const Row& values) override {
        return qlonglong(m_writer->insert(writable(values)));
    }
    void placeInserted(qsizetype at, const RowKey& k, const Row& values) override {
        count();
        at = std::clamp<qsizetype>(at, 0, rows());
        m_keys.insert(m_keys.begin() + at * m_width, k.toLongLong());
        m_cache.clear();
        m_cache.insert(at, new Row(values));
    }
    void writeUpdate(qsizetype i, const Row& values) override {
        m_writer->update(key(i, 0), writable(row(i)), writable(values));
    }
    void placeUpdated(qsizetype i, const Row& values) override {
        m_cache.insert(i, new Row(values));
    }
    void writeDelete(qsizetype i) override { m_writer->remove(key(i, 0), writable(row(i))); }
    void placeDeleted(qsizetype i) override {
        m_keys.erase(m_keys.begin() + i * m_width, m_keys.begin() + (i + 1) * m_width);
        m_cache.clear();
    }

    qsizetype findPrefix(int field, const QString& text) override {
        if (field >= 0 && field < m_columnExprs.size()) {
            // The database finds the first match in result order; its keys
            // give its place in the list.
            const QString expr = m_fields[field].type == FieldType::Date
                                     ? dialect().dateAsText(m_columnExprs[field])
                                     : m_columnExprs[field];
            QString sql = m_keySelect + QStringLiteral(" WHERE ");
            if (!m_condition.isEmpty())
                sql += u'(' + m_condition + QStringLiteral(") AND ");
            sql += QStringLiteral("orvela_startswith(%1, ?%2)").arg(expr).arg(m_params.size() + 1);
            sql += m_orderBy + QStringLiteral(" LIMIT 1");
            Statement st(m_engine, sql);
            bindAll(st, m_params);
            st.bind(int(m_params.size()) + 1, text);
            if (!st.step())
                return -1;
            std::vector<qint64> wanted;
            for (int t = 0; t < m_width; ++t)
                wanted.push_back(sqlite3_column_int64(st.handle(), t));
            for (qsizetype i = 0; fetch(i); ++i)
                if (std::equal(wanted.begin(), wanted.end(), m_keys.begin() + i * m_width))
                    return i;
            // Written after opening: look through the rows as they are.
        }
        for (qsizetype i = 0; fetch(i); ++i) {
            const QVariant v = row(i).value(field);
            const QString s = v.typeId() == QMetaType::QDate
                                  ? formatDate(v.toDate(), m_engine.regional())
                                  : v.toString();
            if (!v.isNull() && s.startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(key(i, 0)); }
    qsizetype indexOfKey(const RowKey& wanted) override {
        const qint64 k = wanted.toLongLong();
        for (qsizetype i = 0; fetch(i); ++i)
            if (key(i, 0) == k)
                return i;
        return -1;
    }
    void forgetReadValues() override { m_cache.clear(); }

private:
    static constexpr qsizetype kRowBatch = 64;

    qsizetype rows() const { return qsizetype(m_keys.size()) / m_width; }
    qint64 key(qsizetype i, int t) const { return m_keys.at(size_t(i * m_width + t)); }

    void takeKeys(sqlite3_stmt* st) {
        for (int t = 0; t < m_width; ++t)
            m_keys.push_back(sqlite3_column_int64(st, t));
    }

    void openReader(const QString& keySql) {
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(m_engine.path());
        int rc = sqlite3_open_v2(
            file.constData(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
        m_reader.reset(db);
        if (rc != SQLITE_OK)
            failReader(rc);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        registerFunctions(db, &m_engine.regional());
        const QByteArray text = keySql.toUtf8();
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr);
        m_keyStmt.reset(st);
        if (rc != SQLITE_OK)
            failReader(rc);
        const int expected = sqlite3_bind_parameter_count(st);
        for (int i = 0; i < expected && i < m_params.size(); ++i) {
            Statement::bindTo(st, i + 1, m_params[i]);
        }
    }

    /// Reads up to n more keys; at the end the snapshot is let go.
    void readKeys(qsizetype n) {
        if (m_done)
            return;
        for (qsizetype k = 0; k < n; ++k) {
            const int rc = sqlite3_step(m_keyStmt.get());
            if (rc == SQLITE_ROW) {
                takeKeys(m_keyStmt.get());
                continue;
            }
            if (rc != SQLITE_DONE)
                failReader(rc);
            m_done = true;
            m_keyStmt.reset();
            m_reader.reset();
            return;
        }
    }

    [[noreturn]] void failReader(int rc) {
        const int ext = m_reader ? sqlite3_extended_errcode(m_reader.get()) : rc;
        const QString why = m_reader ? QString::fromUtf8(sqlite3_errmsg(m_reader.get()))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        const ErrorKind kind = SqliteEngine::kindOf(ext);
        m_keyStmt.reset();
        m_reader.reset();
        m_done = true;
        throw Error::fromEngine(kind, m_engine.path(), why);
    }

    void describe(const AdaptedStatement& a, bool readOnly) {
        Statement st(m_engine, m_rowSql);
        bindAll(st, m_params);
        bool hasRow = false;
        if (rows() > 0) {
            for (int t = 0; t < m_width; ++t)
                st.bind(int(m_params.size()) + 1 + t, qlonglong(key(0, t)));
            hasRow = st.step();
        }
        sqlite3_stmt* s = st.handle();
        QString table;
        bool sameTable = m_width == 1;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const char* origin = sqlite3_column_origin_name(s, c);
            const char* owner = sqlite3_column_table_name(s, c);
            if (origin && owner && isHiddenKey(QString::fromUtf8(owner), QString::fromUtf8(origin)))
                continue;
            m_columns.push_back(c);
            m_fields.append({QString::fromUtf8(sqlite3_column_name(s, c)),
                             typeFromDecl(sqlite3_column_decltype(s, c), hasRow ? s : nullptr, c)});
            m_origin.append(origin ? QString::fromUtf8(origin) : QString());
            if (owner && table.isEmpty())
                table = QString::fromUtf8(owner);
        }
        if (!readOnly && sameTable && !a.singleTable.isEmpty() && !table.isEmpty()) {
            QList<FieldDef> writableFields;
            for (int c = 0; c < m_fields.size(); ++c)
                if (!m_origin[c].isEmpty())
                    writableFields.append({m_origin[c], m_fields[c].type});
            m_writer = std::make_unique<RowWriter>(m_engine, table, writableFields);
        }
        if (hasRow)
            m_cache.insert(0, new Row(readRow(s)));
    }

    Row readRow(sqlite3_stmt* s) const {
        Row r(m_fields.size());
        for (int f = 0; f < m_fields.size(); ++f)
            r[f] = readValue(s, m_columns[size_t(f)], m_fields[f].type);
        return r;
    }

    Row writable(const Row& r) const {
        Row out;
        for (int c = 0; c < m_fields.size(); ++c)
            if (!m_origin[c].isEmpty())
                out.append(r.value(c));
        return out;
    }

    SqliteEngine& m_engine;
    int m_width;
    QList<QVariant> m_params;
    QString m_rowSql;
    QString m_keySelect; ///< SELECT keys FROM tables
    QString m_condition; ///< the statement's WHERE condition; empty when none
    QString m_orderBy;   ///< " ORDER BY ..."; empty when unordered
    QStringList m_columnExprs;
    QList<FieldDef> m_fields;
    std::vector<int> m_columns; ///< result column of each field
    QStringList m_origin;
    std::vector<qint64> m_keys;
    bool m_done = false;
    std::unique_ptr<sqlite3, ReaderDeleter> m_reader;
    std::unique_ptr<sqlite3_stmt, StatementDeleter> m_keyStmt;
    QCache<qsizetype, Row> m_cache;
    std::unique_ptr<RowWriter> m_writer;
};

} // namespace

// ---- Statement ---------------------------------------------------------------

Statement::Statement(SqliteEngine& engine, const QString& sql)
    : m_engine(engine)
    , m_stmt(engine.acquire(sql))
    , m_sql(sql) {}

Statement::~Statement() {
    m_engine.release(m_sql, m_stmt);
}

void Statement::bind(int index, const QVariant& value) {
    const int rc = bindTo(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_engine.fail(rc);
}

int Statement::bindTo(sqlite3_stmt* m_stmt, int index, const QVariant& value) {
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::QDate: {
        const QByteArray t = isoText(value.toDate()).toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = value.toString().toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
    return rc;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_engine.fail(rc);
}

void Statement::run() {
    while (step()) {
    }
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

// ---- Engine ------------------------------------------------------------------

namespace {

FileTables readTables(sqlite3* db, int* rc) {
    FileTables found;
    sqlite3_stmt* st = nullptr;
    *rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st,
                             nullptr);
    while (*rc == SQLITE_OK || *rc == SQLITE_ROW) {
        *rc = sqlite3_step(st);
        if (*rc != SQLITE_ROW)
            break;
        ++found.all;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (name && findTableDef(QString::fromUtf8(name)) &&
            findTableDef(QString::fromUtf8(name))->name == QString::fromUtf8(name))
            ++found.ours;
    }
    if (*rc == SQLITE_DONE)
        *rc = SQLITE_OK;
    sqlite3_finalize(st);
    return found;
}

constexpr int kTableCount = 8;

Error notOurs(const QString& path) {
    return Error::fromEngine(ErrorKind::NotOurs, path,
                             QStringLiteral("ele não tem as tabelas do sistema"));
}

} // namespace

SqliteEngine::SqliteEngine(const QString& path, const Regional& regional, bool rollbackJournal)
    : m_path(path)
    , m_regional(regional) {
    bool fresh = false;
    checkFile(&fresh);
    // Whether the file is ours is asked read-only, before anything is written:
    // a database of another program is left exactly as it is. A file with no
    // tables at all (a first start cut short) is completed.
    if (!fresh && inspect().ours != kTableCount)
        fresh = true;
    if (!fresh)
        addKeyColumns(path);
    const QByteArray file = QFile::encodeName(path);
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("Não foi possível abrir o banco de dados \"%1\": %2.")
                        .arg(QDir::toNativeSeparators(path), why),
                    ErrorKind::Io);
    }
    try {
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw Error(QStringLiteral("Sem permissão para gravar no banco de dados \"%1\".")
                            .arg(QDir::toNativeSeparators(path)),
                        ErrorKind::ReadOnly);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        registerFunctions(m_db, &m_regional);
        // The schema first, in one transaction: only then the journal mode,
        // which writes the file's first page on its own.
        if (fresh)
            createSchema();
        bool networkFs = false;
#ifdef __linux__
        struct statfs fs {};
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        if (statfs(dir.constData(), &fs) == 0) {
            const auto type = static_cast<unsigned long>(fs.f_type);
            networkFs =
                type == 0x6969 || type == 0xFF534D42 || type == 0xFE534D42 || type == 0x517B;
        }
#endif
        // WAL lets a second copy read while this one writes; it needs a local disk.
        setJournalMode(networkFs || rollbackJournal ? QStringLiteral("DELETE")
                                                    : QStringLiteral("WAL"));
        {
            Statement mode(*this, QStringLiteral("PRAGMA journal_mode"));
            m_wal = mode.step() && QByteArray(reinterpret_cast<const char*>(
                                       sqlite3_column_text(mode.handle(), 0))) == "wal";
        }
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } catch (...) {
        for (auto* stmt : std::as_const(m_cache))
            sqlite3_finalize(stmt);
        m_cache.clear();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void SqliteEngine::setJournalMode(const QString& mode) {
    // Switching takes the file for itself and SQLite does not wait for it:
    // while another copy is starting too, try again for as long as a lock
    // would be waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            exec(QStringLiteral("PRAGMA journal_mode=") + mode);
            return;
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Busy || std::chrono::steady_clock::now() >= until)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

/// Reads the file's tables through a connection opened with `flags`; on
/// failure `rc` and `why` say what went wrong.
FileTables readTablesWith(const QByteArray& file, int flags, int* rc, QString* why) {
    sqlite3* db = nullptr;
    *rc = sqlite3_open_v2(file.constData(), &db,
                          flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    FileTables found;
    if (*rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        found = readTables(db, rc);
    }
    if (*rc != SQLITE_OK)
        *why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(*rc));
    sqlite3_close_v2(db);
    return found;
}

} // namespace

namespace {

/// Runs one statement on a connection of the upgrade; throws as the engine does.
void runOn(sqlite3* db, const QString& path, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error::fromEngine(SqliteEngine::kindOf(sqlite3_extended_errcode(db)), path,
                                QString::fromUtf8(sqlite3_errmsg(db)));
}

/// The table's definition with the key column added after its last column,
/// ahead of its table constraints; empty when it has that column already.
QString withKeyColumn(const QString& create, const QString& column, sqlite3* db,
                      const QString& table) {
    sqlite3_stmt* st = nullptr;
    const QByteArray info = QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8();
    bool has = false;
    if (sqlite3_prepare_v2(db, info.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))
                    .compare(column, Qt::CaseInsensitive) == 0)
                has = true;
    }
    sqlite3_finalize(st);
    if (has || !create.endsWith(u')'))
        return {};
    qsizetype at = create.size() - 1;
    for (const char* constraint : {", UNIQUE", ", PRIMARY KEY", ", CONSTRAINT", ", CHECK"}) {
        const qsizetype found = create.indexOf(QLatin1String(constraint), 0, Qt::CaseInsensitive);
        if (found > 0)
            at = std::min(at, found);
    }
    QString out = create;
    out.insert(at, QStringLiteral(", %1 INTEGER PRIMARY KEY").arg(column));
    return out;
}

} // namespace

void SqliteEngine::addKeyColumns(const QString& path) {
    // Files written before every table had its key column get it as an alias
    // of the rowid each row already has: only the table's definition changes,
    // no row is copied, and every row keeps its key and its place in table
    // order. (A column that aliases the rowid is never read from the row
    // itself, so rows written without it read the same.) One transaction,
    // under the write lock, on a connection of its own that reads the new
    // definitions from the start.
    const QByteArray file = QFile::encodeName(path);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK)
        throw Error::fromEngine(kindOf(rc), path, QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    QList<std::pair<QString, QString>> changed; // table, new definition
    const auto collect = [&] {
        changed.clear();
        for (const TableDef& t : tableDefs()) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(raw,
                               "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                               -1, &st, nullptr);
            const QByteArray name = t.name.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            QString create;
            if (sqlite3_step(st) == SQLITE_ROW)
                create =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            const QString upgraded = withKeyColumn(create, t.hiddenKey, raw, t.name);
            if (!upgraded.isEmpty())
                changed.append({t.name, upgraded});
        }
    };
    collect();
    if (changed.isEmpty())
        return;
    runOn(raw, path, "BEGIN IMMEDIATE");
    try {
        collect(); // another copy may have done it while this one waited
        if (!changed.isEmpty()) {
            int version = 0;
            {
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw, "PRAGMA schema_version", -1, &st, nullptr);
                if (sqlite3_step(st) == SQLITE_ROW)
                    version = sqlite3_column_int(st, 0);
                sqlite3_finalize(st);
            }
            runOn(raw, path, "PRAGMA writable_schema = ON");
            for (const auto& [table, create] : std::as_const(changed)) {
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw,
                                   "UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND "
                                   "name = ?",
                                   -1, &st, nullptr);
                const QByteArray c = create.toUtf8(), n = table.toUtf8();
                sqlite3_bind_text(st, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                const int step = sqlite3_step(st);
                sqlite3_finalize(st);
                if (step != SQLITE_DONE)
                    throw Error::fromEngine(kindOf(step), path,
                                            QString::fromUtf8(sqlite3_errmsg(raw)));
            }
            // Tells every connection, this one too, to read the definitions again.
            const QByteArray bump =
                QStringLiteral("PRAGMA schema_version = %1").arg(version + 1).toUtf8();
            runOn(raw, path, bump.constData());
            runOn(raw, path, "PRAGMA writable_schema = OFF");
        }
        runOn(raw, path, "COMMIT");
    } catch (...) {
        sqlite3_exec(raw, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

FileTables SqliteEngine::inspect() const {
    const QByteArray file = QFile::encodeName(m_path);
    int rc = SQLITE_OK;
    QString why;
    FileTables found = readTablesWith(file, SQLITE_OPEN_READONLY, &rc, &why);
    // A writer killed mid-commit left a hot journal, which only a connection
    // that may write can roll back: let one do so (as any SQLite program
    // reading the file would), then look again.
    if (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY) {
        readTablesWith(file, SQLITE_OPEN_READWRITE, &rc, &why);
        if (rc == SQLITE_OK)
            found = readTablesWith(file, SQLITE_OPEN_READONLY, &rc, &why);
    }
    if (rc != SQLITE_OK) {
        const ErrorKind kind = kindOf(rc);
        throw Error::fromEngine(kind, m_path, why);
    }
    if (found.ours != kTableCount && found.all != 0)
        throw notOurs(m_path);
    return found;
}

SqliteEngine::~SqliteEngine() {
    if (m_depth > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto* stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void SqliteEngine::checkFile(bool* fresh) const {
    const QFileInfo info(m_path);
    *fresh = !info.exists() || (info.isFile() && info.size() == 0);
    if (*fresh)
        return;
    const QString shown = QDir::toNativeSeparators(m_path);
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o banco de dados \"%1\": %2.")
                        .arg(shown, f.errorString()));
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw Error(QStringLiteral("O arquivo \"%1\" não é um banco de dados do ORVELA (é de outro "
                                   "formato ou está danificado). Nada foi alterado no arquivo.")
                        .arg(shown),
                    ErrorKind::NotOurs);
}

void SqliteEngine::createSchema() {
    // Under the write lock: another copy starting at the same moment either
    // finished first (every table is there) or waits for this one.
    begin(Lock::Write);
    try {
        int rc = SQLITE_OK;
        const FileTables found = readTables(m_db, &rc);
        if (rc != SQLITE_OK)
            fail(rc);
        if (found.ours != kTableCount && found.all != 0)
            throw notOurs(m_path);
        for (const TableDef& t : tableDefs()) {
            QStringList cols;
            for (const FieldDef& f : t.fields) {
                QString col = f.name + u' ' + QLatin1String(declaredType(f.type));
                if (t.key.contains(f.name))
                    col += QStringLiteral(" NOT NULL");
                cols.append(col);
            }
            cols.append(t.hiddenKey + QStringLiteral(" INTEGER PRIMARY KEY")); // the rowid
            if (!t.key.isEmpty())
                cols.append(QStringLiteral("UNIQUE (%1)").arg(t.key.join(u',')));
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                     .arg(t.name, cols.join(QStringLiteral(", "))));
        }
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS EST265_CODPRO ON EST265 (CODPRO)"));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS EST265_CODINV ON EST265 (CODINV)"));
        exec(QStringLiteral("CREATE INDEX IF NOT EXISTS EST250_DATMOV ON EST250 (DATMOV)"));
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

ErrorKind SqliteEngine::kindOf(int rc) {
    // A snapshot overtaken by another copy's commit: running again succeeds.
    if (rc == SQLITE_BUSY_SNAPSHOT)
        return ErrorKind::Conflict;
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Busy;
    case SQLITE_CONSTRAINT:
        return ErrorKind::Constraint;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ErrorKind::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::ReadOnly;
    case SQLITE_FULL:
        return ErrorKind::Full;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return ErrorKind::Io;
    default:
        return ErrorKind::General;
    }
}

void SqliteEngine::fail(int rc, const QString& context) const {
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
    const ErrorKind kind = kindOf(rc);
    QString message;
    if (kind == ErrorKind::Constraint) {
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            message = QStringLiteral("Já existe um registro com esta chave (%1).")
                          .arg(why.section(u':', 1).trimmed());
        else if (rc == SQLITE_CONSTRAINT_NOTNULL)
            message = QStringLiteral("O campo %1 precisa ser preenchido.")
                          .arg(why.section(u'.', -1).trimmed());
    }
    if (message.isEmpty())
        message = Error::fromEngine(kind, m_path, why).message();
    if (!context.isEmpty())
        message += u' ' + context;
    throw Error(message, kind, why);
}

void SqliteEngine::exec(const QString& sql) {
    // Through the statement cache: savepoints run once per posted row.
    Statement st(*this, sql);
    st.run();
}

sqlite3_stmt* SqliteEngine::acquire(const QString& sql) {
    if (sqlite3_stmt* cached = m_cache.take(sql))
        return cached;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    if (!stmt)
        throw Error(QStringLiteral("A instrução está vazia."));
    return stmt;
}

void SqliteEngine::release(const QString& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (m_cache.contains(sql) || m_cache.size() >= 64) {
        sqlite3_finalize(stmt);
        return;
    }
    m_cache.insert(sql, stmt);
}

void SqliteEngine::begin(Lock) {
    // The file has one writer at a time, so every transaction takes the write
    // lock at once (IMMEDIATE), whatever it asked for: Lock::Write is then
    // met, and Lock::Rows never fails half-way because another copy wrote
    // between its first read and its first write.
    exec(m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                      : QStringLiteral("SAVEPOINT orvela_%1").arg(m_depth));
    ++m_depth;
}

void SqliteEngine::commit() {
    if (m_depth == 0)
        return;
    if (m_depth == 1) {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const int ext = sqlite3_extended_errcode(m_db);
            if (sqlite3_get_autocommit(m_db))
                m_depth = 0; // the engine already ended the transaction
            fail(ext);
        }
    } else {
        exec(QStringLiteral("RELEASE orvela_%1").arg(m_depth - 1));
    }
    --m_depth;
}

void SqliteEngine::rollback() {
    if (m_depth == 0)
        return;
    --m_depth;
    if (m_depth == 0) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        exec(QStringLiteral("ROLLBACK TO orvela_%1").arg(m_depth));
        exec(QStringLiteral("RELEASE orvela_%1").arg(m_depth));
    }
}

std::unique_ptr<Cursor> SqliteEngine::openTable(const TableDef& table) {
    return std::make_unique<TableCursor>(*this, table);
}

std::unique_ptr<Cursor> SqliteEngine::openQuery(const QString& sql, const QList<QVariant>& params,
                                                bool readOnly, int maxRecords) {
    const AdaptedStatement adapted = adaptStatement(sql, params, m_regional, dialect());
    if (adapted.keyable && adapted.orderResolved && !inTransaction()) {
        try {
            return std::make_unique<KeyedQueryCursor>(*this, adapted, readOnly, maxRecords);
        } catch (const Error& e) {
            // A statement the key list cannot be built from (an ORDER BY
            // that names a result column inside an expression, say) is read
            // whole instead; any other failure stands.
            if (e.kind() != ErrorKind::General)
                throw;
        }
    }
    return std::make_unique<QueryCursor>(*this, adapted, readOnly, maxRecords);
}

std::unique_ptr<Engine> createSqliteEngine(const QString& path, const Regional& regional) {
    return std::make_unique<SqliteEngine>(path, regional);
}

} // namespace orvela::detail
