#include "backup/core/migration.h"

#include "data/core/errors.h"
#include "data/core/row_source.h"
#include "data/core/schema.h"

#include <QCryptographicHash>
#include <QDate>
#include <QLocale>

#include <vector>

namespace orvela {

namespace {

constexpr qint64 kProgressEvery = 10000;

/// Adds one value's canonical text: a tag for its kind, then its text; a
/// text's length goes first so no two rows run together into the same bytes.
void addCanonical(QCryptographicHash& hash, const QVariant& v) {
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        hash.addData(QByteArrayView("N;"));
        return;
    case QMetaType::Double:
        text = 'D' + QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        text = 'I' + QByteArray::number(v.toLongLong());
        break;
    case QMetaType::QDate:
        text = 'd' + v.toDate().toString(Qt::ISODate).toLatin1();
        break;
    default: {
        if (v.isNull()) {
            hash.addData(QByteArrayView("N;"));
            return;
        }
        const QByteArray utf8 = v.toString().toUtf8();
        text = 'T' + QByteArray::number(utf8.size()) + ':' + utf8;
    }
    }
    text += ';';
    hash.addData(text);
}

/// One table's rows read in key order, typed by the table's fields, the
/// hidden key last; each row is added to a digest as it passes.
class TableRows : public RowSource {
public:
    TableRows(Database& db, const TableDef& table)
        : m_table(table)
        , m_source(db.readTable(table))
        , m_row(std::size_t(table.fields.size() + 1)) {}

    std::function<void(qint64)> onRow;
    /// Sees, and may change, each text before it is handed on.
    std::function<void(const QString& field, qlonglong key, QVariant& value)> onValue;

    bool step() override {
        if (m_finished || !m_source->step()) {
            m_finished = true;
            return false;
        }
        const int width = int(m_table.fields.size());
        const qlonglong key = m_source->value(width).toLongLong();
        for (int c = 0; c < width; ++c) {
            QVariant& v = m_row[std::size_t(c)];
            v = m_source->value(c);
            addCanonical(m_hash, v);
            if (onValue && v.typeId() == QMetaType::QString)
                onValue(m_table.fields[c].name, key, v);
        }
        m_row[std::size_t(width)] = key;
        addCanonical(m_hash, m_row[std::size_t(width)]);
        m_hash.addData(QByteArrayView("\n"));
        ++m_read;
        if (onRow)
            onRow(m_read);
        return true;
    }
    int fieldCount() const override { return int(m_row.size()); }
    QVariant value(int field) override { return m_row[std::size_t(field)]; }

    qint64 read() const { return m_read; }
    QByteArray digest() const { return m_hash.result(); }

private:
    const TableDef& m_table;
    std::unique_ptr<RowSource> m_source;
    std::vector<QVariant> m_row;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_read = 0;
    bool m_finished = false;
};

void report(const MigrationProgress& progress, MigrationStep::Phase phase, const QString& table,
            qint64 done, qint64 total, bool last = false) {
    if (progress)
        progress({phase, table, done, total, last});
}

void readAll(TableRows& rows) {
    while (rows.step()) {
    }
}

QString number(qint64 n) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

/// The texts a server cannot hold as the file has them: a NUL character,
/// which it refuses, and U+FFFD, which is what bytes that are not UTF-8 read
/// as. Each is said by table, row key and field; the value sent on is the
/// text without its NULs, so that the copy goes on and every such value is
/// found in one run (nothing is committed while any is found).
class Unchangeable {
public:
    void check(const TableDef& table, const QString& field, qlonglong key, QVariant& value) {
        const QString text = value.toString();
        const bool nul = text.contains(QChar(0));
        const bool replaced = text.contains(QChar::ReplacementCharacter);
        if (!nul && !replaced)
            return;
        ++m_count;
        if (m_lines.size() < kShown)
            m_lines.append(QStringLiteral("tabela %1, registro %2 = %3, campo %4: %5")
                               .arg(table.name, table.hiddenKey, QString::number(key), field,
                                    nul ? QStringLiteral("caractere nulo (código 0)")
                                        : QStringLiteral("bytes que não são UTF-8")));
        if (nul)
            value = QString(text).remove(QChar(0));
    }
    void throwIfAny() const {
        if (m_count == 0)
            return;
        QString more;
        if (m_count > m_lines.size())
            more = QStringLiteral("\n... e mais %1.").arg(number(m_count - m_lines.size()));
        throw Error(QStringLiteral("A migração não pode levar %1 texto(s) sem mudá-los: o servidor "
                                   "não os guarda como o arquivo os tem. Corrija-os no arquivo e "
                                   "migre de novo; nada foi gravado no destino.\n%2%3")
                        .arg(number(m_count), m_lines.join(u'\n'), more));
    }

private:
    static constexpr qsizetype kShown = 20;
    qint64 m_count = 0;
    QStringList m_lines;
};

} // namespace

qint64 tableRowCount(Database& db, const TableDef& table) {
    return db.countRows(table);
}

QByteArray tableChecksum(Database& db, const TableDef& table) {
    TableRows rows(db, table);
    readAll(rows);
    return rows.digest();
}

MigrationResult migrateDatabase(Database& source, Database& target,
                                const MigrationProgress& progress) {
    using Phase = MigrationStep::Phase;
    // The source is read in one transaction, so counts and values are of
    // one moment even if a desk still works on it; nothing is written to it.
    Database::Transaction reading(source, Lock::Rows);
    Database::Transaction writing(target, Lock::Write);

    for (const TableDef& t : storeTableDefs()) {
        const qint64 held = tableRowCount(target, t);
        if (held > 0)
            throw Error(QStringLiteral("O banco de dados de destino \"%1\" já tem dados (%2 "
                                       "registros na tabela %3). A migração só grava num banco "
                                       "vazio; nada foi alterado nele.")
                            .arg(target.path(), number(held), t.name));
    }

    MigrationResult result;
    Unchangeable unchangeable;
    for (const TableDef& t : storeTableDefs()) {
        const qint64 total = tableRowCount(source, t);
        report(progress, Phase::Copying, t.name, 0, total);
        TableRows rows(source, t);
        rows.onValue = [&](const QString& field, qlonglong key, QVariant& value) {
            unchangeable.check(t, field, key, value);
        };
        rows.onRow = [&](qint64 done) {
            if (done % kProgressEvery == 0)
                report(progress, Phase::Copying, t.name, done, total);
        };
        target.appendRows(t, rows);
        readAll(rows); // a store that stopped early leaves rows unread: counted below
        report(progress, Phase::Copying, t.name, rows.read(), total, true);
        if (rows.read() != total)
            throw Error(QStringLiteral("A tabela %1 mudou durante a leitura (%2 registros "
                                       "contados, %3 lidos); nada foi gravado no destino.")
                            .arg(t.name, number(total), number(rows.read())));
        result.tables.append({t.name, total, rows.digest()});
        result.rows += total;
    }

    unchangeable.throwIfAny();

    // Everything written is read back from the target, in key order, before
    // the one commit: a difference leaves the target as it was.
    for (const MigratedTable& copied : std::as_const(result.tables)) {
        const TableDef& t = *findTableDef(copied.name);
        report(progress, Phase::Checking, t.name, 0, copied.rows);
        const qint64 counted = tableRowCount(target, t);
        TableRows back(target, t);
        back.onRow = [&](qint64 done) {
            if (done % kProgressEvery == 0)
                report(progress, Phase::Checking, t.name, done, copied.rows);
        };
        readAll(back);
        report(progress, Phase::Checking, t.name, back.read(), copied.rows, true);
        if (counted != copied.rows || back.read() != copied.rows)
            throw Error(QStringLiteral("A conferência falhou: a tabela %1 tem %2 registros na "
                                       "origem e %3 no destino. Nada foi gravado no destino.")
                            .arg(t.name, number(copied.rows), number(counted)));
        if (back.digest() != copied.checksum)
            throw Error(QStringLiteral("A conferência falhou: os valores da tabela %1 no destino "
                                       "diferem dos da origem. Nada foi gravado no destino.")
                            .arg(t.name));
    }
    writing.commit();
    // A fresh server database has no statistics until its autovacuum gets
    // to it: without them the first pages plan as if the tables were empty.
    target.refreshStatistics();
    return result;
}

} // namespace orvela
