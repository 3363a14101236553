#include "inventory/core/count_pool.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "inventory/core/item_batch.h"

#include <QFile>
#include <QSet>

namespace orvela {

namespace {
// Past this many lines one read of the pool's codes costs less than a
// look-up per line.
constexpr qsizetype kLinesForWholePool = 2000;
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

ImportResult importCollectorCounts(Database& db, const QList<CollectorCount>& counts,
                                   const InventoryProgress& progress) {
    ImportResult result;
    result.ran = true;
    result.lines = counts.size();

    // Whether the pool holds a count of exactly this code: through the
    // code's index, so "12" is never hidden behind a count of "123". A large
    // file reads the pool's codes once instead of asking line by line.
    const bool wholePool = counts.size() > kLinesForWholePool;
    QSet<QString> inPool;
    Query lookup(db);
    lookup.setReadOnly(true);
    if (wholePool) {
        lookup.setSql({QStringLiteral("select CODPRO from EST265")});
        lookup.open();
        const qsizetype n = lookup.recordCount();
        for (qsizetype i = 0; i < n; ++i)
            inPool.insert(lookup.textAt(i, 0));
        lookup.close();
    } else {
        lookup.setMaxRecords(1);
        lookup.setSql({QStringLiteral("select CODPRO from EST265 where CODPRO = :vCODPRO")});
    }
    Query appender(db);
    appender.setSql({QStringLiteral("select * from EST265 where 1 = 0")});
    const int codPro = 0;
    const int qtdCon = 1;
    // Codes stored by this import: a later line of the same code is skipped
    // without asking the file.
    QSet<QString> stored;

    detail::ItemBatch batch(db, progress, counts.size());
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    for (const CollectorCount& count : counts) {
        if (count.code.isEmpty()) {
            ++result.emptyCode;
        } else if (stored.contains(count.code)) {
            ++result.alreadyCounted;
        } else {
            bool exists = false;
            batch.item([&] {
                if (wholePool) {
                    exists = inPool.contains(count.code);
                } else {
                    lookup.close();
                    lookup.setParam(0, QStringLiteral("vCODPRO"), count.code);
                    lookup.open();
                    exists = !lookup.isEmpty() && lookup.field(0).text() == count.code;
                    lookup.close();
                }
                if (exists)
                    return;
                // A fresh empty set now and then, so that the counts stored
                // are not all kept in memory.
                if (!appender.isOpen() || appender.recordCount() >= 1000) {
                    appender.close();
                    appender.open();
                }
                appender.append();
                appender.field(codPro).setText(count.code);
                appender.field(qtdCon).setText(count.quantity);
                appender.post();
            });
            stored.insert(count.code);
            ++(exists ? result.alreadyCounted : result.added);
        }
        if (!batch.advance()) {
            result.cancelled = true;
            return result;
        }
    }
    batch.finish();
    return result;
}

ImportResult importCollectorFile(Database& db, const QString& path,
                                 const InventoryProgress& progress) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    return importCollectorCounts(db, parseCollectorFile(file.readAll()), progress);
}

} // namespace orvela
