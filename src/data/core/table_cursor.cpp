#include "data/core/cursors.h"
#include "data/core/row_writer.h"

#include <QCache>

#include <set>

namespace orvela::detail {

namespace {

QString columnList(const QList<FieldDef>& fields) {
    QStringList names;
    for (const FieldDef& f : fields)
        names.append(f.name);
    return names.join(QStringLiteral(", "));
}

/// A whole table in key order, read a chunk at a time: opening costs the
/// same for ten rows or a million. Rows added by others after opening stay
/// out (keys beyond the largest one at opening; new rows get larger keys).
class TableCursor : public Cursor {
public:
    TableCursor(Engine& engine, const TableDef& def)
        : m_engine(engine)
        , m_def(def)
        , m_writer(engine, def.name, def.fields)
        , m_cols(columnList(def.fields))
        , m_key(engine.dialect().rowKey(def.name))
        , m_cache(kRowCacheSize) {
        const auto st =
            engine.prepareNative(QStringLiteral("SELECT max(%1) FROM %2").arg(m_key, def.name));
        m_maxKey = st->step() && !st->column(0).isNull() ? st->key(0) : 0;
        st->reset();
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
            fetchKeysUpTo(m_maxKey);
        return qsizetype(m_keys.size());
    }
    qsizetype knownCount() override { return qsizetype(m_keys.size()); }
    bool complete() override { return m_done; }

    Row row(qsizetype i) override {
        const qint64 key = m_keys.at(i);
        if (const Row* cached = m_cache.object(key))
            return *cached;
        if (!m_rowByKey)
            m_rowByKey = m_engine.prepareNative(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                                    .arg(m_cols, m_def.name, m_key, p(0)));
        m_rowByKey->bind(0, qlonglong(key));
        Row r(m_def.fields.size());
        if (m_rowByKey->step())
            r = readRow(*m_rowByKey, 0);
        m_rowByKey->reset();
        // A row deleted by another connection reads as empty.
        m_cache.insert(key, new Row(r));
        return r;
    }

    RowKey writeInsert(const Row& values) override { return qlonglong(m_writer.insert(values)); }
    void placeInserted(qsizetype at, const RowKey& key, const Row& values) override {
        m_ownInserts.insert(key.toLongLong());
        m_cache.insert(key.toLongLong(), new Row(values));
        if (at == kAfterUnread && !m_done) {
            m_tail.push_back(key.toLongLong());
            return;
        }
        at = at == kAfterUnread ? qsizetype(m_keys.size())
                                : std::clamp<qsizetype>(at, 0, qsizetype(m_keys.size()));
        m_keys.insert(m_keys.begin() + at, key.toLongLong());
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
        const Dialect& d = m_engine.dialect();
        const QString expr =
            m_def.fields.at(field).type == FieldType::Date ? d.dateAsText(col) : col;
        const auto st = m_engine.prepareNative(
            QStringLiteral("SELECT %1 FROM %2 WHERE %1 <= %3 AND %4 ORDER BY %1 LIMIT 1")
                .arg(m_key, m_def.name, p(0), d.startsWith(expr, p(1))));
        st->bind(0, qlonglong(m_maxKey));
        st->bind(1, text);
        std::optional<qint64> hit;
        if (st->step())
            hit = st->key(0);
        st->reset();
        if (hit && !m_done)
            fetchKeysUpTo(*hit);
        else if (!hit && !m_tail.empty())
            count(); // rows posted here wait beyond the unread ones
        for (qsizetype i = 0; i < qsizetype(m_keys.size()); ++i) {
            const qint64 k = m_keys[i];
            if ((hit && k == *hit) ||
                (m_ownInserts.count(k) && k > m_maxKey && startsWith(row(i), field, text)))
                return i;
        }
        return -1;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(m_keys.at(i)); }
    qsizetype indexOfKey(const RowKey& wanted) override {
        const qint64 key = wanted.toLongLong();
        auto it = std::find(m_keys.begin(), m_keys.end(), key);
        if (it == m_keys.end() && !m_done && key <= m_maxKey) {
            // Keys come in order: read only as far as this one.
            fetchKeysUpTo(key);
            it = std::find(m_keys.begin(), m_keys.end(), key);
        }
        if (it == m_keys.end() && std::find(m_tail.begin(), m_tail.end(), key) != m_tail.end()) {
            count();
            it = std::find(m_keys.begin(), m_keys.end(), key);
        }
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    void forgetReadValues() override { m_cache.clear(); }

private:
    static bool startsWith(const Row& r, int field, const QString& text) {
        const QVariant v = r.value(field);
        return !v.isNull() && v.toString().startsWith(text, Qt::CaseInsensitive);
    }

    Row readRow(Prepared& st, int firstCol) const {
        Row r(m_def.fields.size());
        for (int c = 0; c < m_def.fields.size(); ++c)
            r[c] = st.value(firstCol + c, m_def.fields[c].type);
        return r;
    }

    void fetchChunk() {
        if (!m_chunk)
            m_chunk = m_engine.prepareNative(
                QStringLiteral(
                    "SELECT %1, %2 FROM %3 WHERE %1 > %4 AND %1 <= %5 ORDER BY %1 LIMIT %6")
                    .arg(m_key, m_cols, m_def.name, p(0), p(1))
                    .arg(kChunk));
        m_chunk->bind(0, qlonglong(m_lastFetched));
        m_chunk->bind(1, qlonglong(m_maxKey));
        qsizetype n = 0;
        while (m_chunk->step()) {
            const qint64 key = m_chunk->key(0);
            m_keys.push_back(key);
            m_cache.insert(key, new Row(readRow(*m_chunk, 1)));
            m_lastFetched = key;
            ++n;
        }
        m_chunk->reset();
        if (n < kChunk)
            finish();
    }

    /// Every key up to the largest at opening is read: the rows posted here
    /// since come after them.
    void finish() {
        m_done = true;
        m_keys.insert(m_keys.end(), m_tail.begin(), m_tail.end());
        m_tail.clear();
    }

    /// Keys only, for counting and positioning without reading the rows.
    void fetchKeysUpTo(qint64 bound) {
        const auto st = m_engine.prepareNative(
            QStringLiteral("SELECT %1 FROM %2 WHERE %1 > %3 AND %1 <= %4 ORDER BY %1")
                .arg(m_key, m_def.name, p(0), p(1)));
        st->bind(0, qlonglong(m_lastFetched));
        st->bind(1, qlonglong(std::min(bound, m_maxKey)));
        while (st->step()) {
            m_lastFetched = st->key(0);
            m_keys.push_back(m_lastFetched);
        }
        st->reset();
        if (bound >= m_maxKey)
            finish();
    }

    QString p(int i) const { return m_engine.dialect().parameter(i); }

    Engine& m_engine;
    TableDef m_def;
    RowWriter m_writer;
    QString m_cols;
    QString m_key;                                 ///< the key column, as statements name it
    std::unique_ptr<Prepared> m_rowByKey, m_chunk; ///< prepared once, run often
    std::vector<qint64> m_keys;
    std::vector<qint64> m_tail; ///< posted here while keys were still unread
    std::set<qint64> m_ownInserts;
    qint64 m_maxKey = 0;
    qint64 m_lastFetched = 0;
    bool m_done = false;
    QCache<qint64, Row> m_cache;
};

} // namespace

std::unique_ptr<Cursor> Engine::openTable(const TableDef& table) {
    return std::make_unique<TableCursor>(*this, table);
}

} // namespace orvela::detail
