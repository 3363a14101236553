#include "inventory/core/count_pool.h"

#include "data/core/code_length.h"
#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/schema.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace orvela {

namespace {

// Long enough that waiting on the disk costs little (each commit waits for
// it, and an import's lines cost microseconds), short enough that the file is
// never far behind and another program waits well under its busy timeout.
constexpr qint64 kGroupMs = 1000;
// Asking the caller after every line would cost more than the line.
constexpr qsizetype kLinesPerReport = 512;
// How far into a file a count must show up for it to be taken as a
// collector's file.
constexpr qint64 kProbeBytes = 1024 * 1024;

/// The pool's own row number, by whatever name the schema gives it.
QString poolKey() {
    return findTableDef(QStringLiteral("EST265"))->hiddenKey;
}

/// Stores the lines of one import. Each count is one row written by one
/// statement, so a failure leaves no half-stored line; rows are committed in
/// groups once a second, and what was stored before a failure is committed
/// before the failure goes on.
class CountImporter {
public:
    CountImporter(Database& db, ImportResult& result, RepeatedCounts rule)
        : m_db(db)
        , m_result(result)
        , m_inPool(db, QStringLiteral("select 1 from EST265 where CODPRO = :vCODPRO limit 1"))
        , m_unclaimed(db, QStringLiteral("select %1, QTDCON from EST265 where CODPRO = :vCODPRO "
                                         "and (CODINV is null or CODINV = '') order by %1 limit 1")
                              .arg(poolKey()))
        , m_addTo(
              db,
              QStringLiteral("update EST265 set QTDCON = :vQTDCON where %1 = :vKEY").arg(poolKey()))
        , m_registered(db, QStringLiteral("select 1 from PRO075 where CODPRO = :vCODPRO"))
        , m_insert(db, QStringLiteral(
                           "insert into EST265 (CODPRO, QTDCON) values (:vCODPRO, :vQTDCON)")) {
        m_result.ran = true;
        m_result.rule = rule;
    }

    ~CountImporter() { keepDone(); }
    CountImporter(const CountImporter&) = delete;
    CountImporter& operator=(const CountImporter&) = delete;

    /// One line's count. A count stored by this import is in the pool too,
    /// so a later line of the same code finds it there: no set of the codes
    /// seen grows with the file.
    void add(const CollectorCount& count) {
        ++m_result.lines;
        if (count.code.isEmpty()) {
            ++m_result.emptyCode;
            return;
        }
        // Refused as a bad quantity is: no engine could keep it in the pool.
        if (count.code.size() > kMaxCodeLength)
            throw ConvertError(
                QStringLiteral("Código de produto com %1 caracteres: o campo "
                               "CODPRO de EST265 aceita no máximo %2.")
                    .arg(QString::number(count.code.size()), QString::number(kMaxCodeLength)));
        if (!m_group) {
            m_group.emplace(m_db, Lock::Write);
            m_since.start();
        }
        if (m_result.rule == RepeatedCounts::Sum && addToCount(count)) {
            ++m_result.summed;
        } else if (m_result.rule == RepeatedCounts::KeepFirst && exists(m_inPool, count.code)) {
            ++m_result.alreadyCounted;
        } else {
            const QVariant quantity = quantityOf(count);
            m_insert.bind(0, count.code).bind(1, quantity).run();
            ++m_result.added;
            if (!exists(m_registered, count.code)) {
                ++m_result.unregistered;
                if (m_result.unregisteredCodes.size() < ImportResult::kListedUnregistered)
                    m_result.unregisteredCodes.append(count.code);
            }
        }
        if (m_since.elapsed() >= kGroupMs)
            commit();
    }

    void commit() {
        if (m_group) {
            m_group->commit();
            m_group.reset();
        }
    }

    /// On a failure: the lines before it are kept.
    void keepDone() noexcept {
        try {
            commit();
        } catch (...) {
            // The error in hand is the one to report; the group is rolled back.
        }
        m_group.reset();
    }

private:
    /// As the count column reads a typed quantity: a bad one stops here, a
    /// blank one is no quantity.
    QVariant quantityOf(const CollectorCount& count) const {
        return count.quantity.trimmed().isEmpty()
                   ? QVariant()
                   : QVariant(parseNumber(count.quantity, m_db.regional()));
    }

    /// Adds the line to the code's first unclaimed count; false when the
    /// code has none yet.
    bool addToCount(const CollectorCount& count) {
        const QVariant quantity = quantityOf(count);
        m_unclaimed.bind(0, count.code);
        if (!m_unclaimed.next()) {
            m_unclaimed.reset();
            return false;
        }
        const QVariant row = m_unclaimed.value(0);
        const QVariant before = m_unclaimed.value(1);
        m_unclaimed.reset();
        const Regional& regional = m_db.regional();
        const double had = before.isNull() ? 0.0 : detail::storedNumber(before, regional);
        const double sum = detail::storedResult(had + quantity.toDouble(), regional);
        m_addTo.bind(0, sum).bind(1, row).run();
        return true;
    }

    static bool exists(Command& lookup, const QString& code) {
        lookup.bind(0, code);
        const bool found = lookup.next();
        lookup.reset();
        return found;
    }

    Database& m_db;
    ImportResult& m_result;
    Command m_inPool;
    Command m_unclaimed;
    Command m_addTo;
    Command m_registered;
    Command m_insert;
    std::optional<Database::Transaction> m_group;
    QElapsedTimer m_since;
};

/// Whether some line in the reader's first kProbeBytes gives a count; true
/// for a file with no line at all.
bool looksLikeCollectorFile(CollectorReader& reader, const Regional& regional) {
    QString line;
    bool anyLine = false;
    while (reader.position() < kProbeBytes && reader.next(&line)) {
        anyLine = true;
        const CollectorCount count = splitCollectorLine(line);
        double value = 0;
        if (!count.code.isEmpty() && tryParseNumber(count.quantity, regional, &value))
            return true;
    }
    return !anyLine;
}

} // namespace

void addCount(Database& db, const QString& code, const QString& quantity) {
    Query counts(db);
    counts.setSql({QStringLiteral("select * from EST265 where CODPRO = :vCODPRO and 1 = 0")});
    counts.setParam(0, QStringLiteral("vCODPRO"), code);
    counts.open();
    counts.append();
    counts.fieldByName(QStringLiteral("CODPRO")).setText(code);
    counts.fieldByName(QStringLiteral("QTDCON")).setText(quantity);
    counts.post();
}

void loadCountView(Query& countView, const QString& inventoryCode) {
    countView.close();
    countView.clearSql();
    if (!inventoryCode.isEmpty()) {
        countView.setSql({QStringLiteral("select * from EST265"),
                          QStringLiteral(" where CODINV = :vPARAM order by 1,2")});
        countView.setParam(0, QStringLiteral("vPARAM"), inventoryCode);
    } else {
        countView.setSql({QStringLiteral("select * from EST265 order by 1,2")});
    }
    countView.open();
}

ScanReading addReading(Database& db, const QString& code, double quantity) {
    ScanReading reading;
    reading.code = code;
    reading.quantity = quantity;
    Command product(db, QStringLiteral("select DESPRO from PRO075 where CODPRO = :vCODPRO"));
    product.bind(0, code);
    if (!product.next())
        return reading;
    reading.registered = true;
    reading.description = product.value(0).toString();
    product.reset();

    const QString key = poolKey();
    // Reads a count and writes what follows from it.
    Database::Transaction write(db, Lock::Write);
    // The count no inventory has claimed; a count naming an inventory was
    // put there for it and is left alone.
    Command count(db, QStringLiteral("select %1, QTDCON from EST265 where CODPRO = :vCODPRO and "
                                     "(CODINV is null or CODINV = '') order by %1 limit 1")
                          .arg(key));
    count.bind(0, code);
    if (count.next()) {
        reading.row = count.value(0).toLongLong();
        reading.count = count.value(1).toDouble() + quantity;
        count.reset();
        Command(db, QStringLiteral("update EST265 set QTDCON = :vQTDCON where %1 = :vKEY").arg(key))
            .bind(0, reading.count)
            .bind(1, reading.row)
            .run();
    } else {
        count.reset();
        Command(db,
                QStringLiteral("insert into EST265 (CODPRO, QTDCON) values (:vCODPRO, :vQTDCON)"))
            .bind(0, code)
            .bind(1, quantity)
            .run();
        count.bind(0, code);
        if (!count.next())
            throw Error(QStringLiteral("A contagem de %1 não foi gravada.").arg(code));
        reading.row = count.value(0).toLongLong();
        reading.count = quantity;
        reading.newRow = true;
        count.reset();
    }
    write.commit();
    return reading;
}

double undoReading(Database& db, const ScanReading& reading) {
    const QString key = poolKey();
    // Reads a count and writes what follows from it.
    Database::Transaction write(db, Lock::Write);
    Command row(db, QStringLiteral("select QTDCON from EST265 where %1 = :vKEY").arg(key));
    row.bind(0, reading.row);
    if (!row.next())
        throw Error(QStringLiteral("A leitura de %1 não pode ser desfeita: sua contagem não "
                                   "está mais na contagem (um inventário a levou).")
                        .arg(reading.code));
    const double left = row.value(0).toDouble() - reading.quantity;
    row.reset();
    if (reading.newRow && left == 0) {
        Command(db, QStringLiteral("delete from EST265 where %1 = :vKEY").arg(key))
            .bind(0, reading.row)
            .run();
    } else {
        Command(db, QStringLiteral("update EST265 set QTDCON = :vQTDCON where %1 = :vKEY").arg(key))
            .bind(0, left)
            .bind(1, reading.row)
            .run();
    }
    write.commit();
    return left;
}

ImportResult importCollectorCounts(Database& db, const QList<CollectorCount>& counts,
                                   const InventoryProgress& progress, RepeatedCounts rule) {
    ImportResult result;
    result.rule = rule;
    if (progress && !progress(0, counts.size())) {
        result.cancelled = true;
        return result;
    }
    CountImporter importer(db, result, rule);
    for (const CollectorCount& count : counts) {
        importer.add(count);
        if (progress && result.lines % kLinesPerReport == 0 &&
            !progress(result.lines, counts.size())) {
            result.cancelled = true;
            break;
        }
    }
    importer.commit();
    if (progress && !result.cancelled)
        progress(counts.size(), counts.size());
    return result;
}

ImportResult importCollectorFile(Database& db, const QString& path,
                                 const InventoryProgress& progress, RepeatedCounts rule) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString name = QFileInfo(path).fileName();
    CollectorReader reader(file);
    if (!looksLikeCollectorFile(reader, db.regional()))
        throw Error(QStringLiteral("O arquivo %1 não é um arquivo de coletor: nenhuma linha do "
                                   "seu primeiro 1 MB traz um código e uma quantidade, como "
                                   "\"123456;100\".\nNada foi importado.")
                        .arg(name));
    reader.rewind();

    ImportResult result;
    result.rule = rule;
    const qint64 total = reader.size();
    if (progress && !progress(0, total)) {
        result.cancelled = true;
        return result;
    }
    CountImporter importer(db, result, rule);
    QString line;
    try {
        while (reader.next(&line)) {
            importer.add(splitCollectorLine(line));
            if (progress && result.lines % kLinesPerReport == 0 &&
                !progress(reader.position(), total)) {
                result.cancelled = true;
                break;
            }
        }
    } catch (const ConvertError& e) {
        importer.keepDone();
        // One arg() call: the message quotes the line's own text, whose
        // "%1" must stay as typed, never taken for a place to fill.
        throw ConvertError(QStringLiteral("%1\nlinha %2 de %3")
                               .arg(e.message(), QString::number(reader.lineNumber()), name));
    }
    importer.commit();
    if (progress && !result.cancelled)
        progress(total, total);
    return result;
}

} // namespace orvela

namespace orvela {

QList<OpenInventory> openInventories(Database& db) {
    Query headers(db);
    headers.setSql({QStringLiteral("select CODINV, DATENT from EST260 where SITINV = :vSIT"),
                    QStringLiteral(" order by DATENT, CODINV")});
    headers.setParam(0, QStringLiteral("vSIT"), kAberto);
    headers.open();
    QList<OpenInventory> open;
    for (headers.first(); !headers.eof(); headers.next())
        open.append({headers.fieldByName(QStringLiteral("CODINV")).text(),
                     headers.fieldByName(QStringLiteral("DATENT")).text()});
    return open;
}

} // namespace orvela
