// A physical inventory at scale: confirming every product into a new
// inventory, importing the collector file into the count pool, computing the
// differences of the open inventory and posting its adjustments. Each run
// works on fresh copies of the generated file, one for the program and one
// for plain SQLite.

#include "plain_sqlite.h"
#include "suite.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "inventory/core/collector_file.h"
#include "inventory/core/count_pool.h"
#include "inventory/core/inventory_closing.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace orvela::bench {

namespace {

const QString kNewInventory = QStringLiteral("INV-BENCH");
const QDate kToday(2026, 12, 7);

void plainConfirm(Plain& p, const std::string& inventory) {
    p.exec("BEGIN IMMEDIATE");
    Stmt header(p, "INSERT INTO EST260 (CODINV, DATENT, OBSINV, SITINV) VALUES (?, ?, '', "
                   "'Aberto')");
    header.text(1, inventory).text(2, kToday.toString(Qt::ISODate).toStdString()).run();
    Stmt products(p, "SELECT CODPRO, ESTATU FROM PRO075 ORDER BY CODPRO");
    Stmt exists(p, "SELECT 1 FROM EST262 WHERE CODINV = ? AND CODPRO = ?");
    Stmt insert(p, "INSERT INTO EST262 (CODINV, CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV) "
                   "VALUES (?, ?, ?, 0, 0, 0)");
    while (products.step()) {
        const std::string code = products.columnText(0);
        exists.text(1, inventory).text(2, code);
        const bool found = exists.step();
        exists.reset();
        if (!found)
            insert.text(1, inventory).text(2, code).number(3, products.columnNumber(1)).run();
    }
    p.exec("COMMIT");
}

void plainImport(Plain& p, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QList<orvela::CollectorCount> counts =
        orvela::parseCollectorFile(QByteArray::fromStdString(bytes));
    const orvela::Regional regional = orvela::Regional::brazilian();
    p.exec("BEGIN IMMEDIATE");
    Stmt exists(p, "SELECT 1 FROM EST265 WHERE CODPRO = ? LIMIT 1");
    Stmt insert(p, "INSERT INTO EST265 (CODPRO, QTDCON) VALUES (?, ?)");
    for (const orvela::CollectorCount& c : counts) {
        if (c.code.isEmpty())
            continue;
        const std::string code = c.code.toStdString();
        exists.text(1, code);
        const bool found = exists.step();
        exists.reset();
        if (!found)
            insert.text(1, code).number(2, orvela::parseNumber(c.quantity, regional)).run();
    }
    p.exec("COMMIT");
}

void plainDifferences(Plain& p, const std::string& inventory) {
    p.exec("BEGIN IMMEDIATE");
    Stmt items(p, "SELECT CODPRO, ESTATU FROM EST262 WHERE CODINV = ? ORDER BY 1");
    Stmt count(p, "SELECT rowid, QTDCON FROM EST265 WHERE CODPRO = ? ORDER BY rowid LIMIT 1");
    Stmt update(p, "UPDATE EST262 SET QTDCON = ?, DIFCON = ? WHERE CODINV = ? AND CODPRO = ?");
    Stmt remove(p, "DELETE FROM EST265 WHERE rowid = ?");
    Stmt situation(p, "UPDATE EST260 SET SITINV = 'Acertos' WHERE CODINV = ?");
    items.text(1, inventory);
    while (items.step()) {
        const std::string code = items.columnText(0);
        count.text(1, code);
        if (count.step()) {
            const long long rowid = count.columnInteger(0);
            const double counted = count.columnNumber(1);
            count.reset();
            update.number(1, counted)
                .number(2, counted - items.columnNumber(1))
                .text(3, inventory)
                .text(4, code)
                .run();
            remove.integer(1, rowid).run();
        } else {
            count.reset();
        }
    }
    situation.text(1, inventory).run();
    p.exec("COMMIT");
}

void plainPosting(Plain& p, const std::string& inventory) {
    p.exec("BEGIN IMMEDIATE");
    Stmt items(p, "SELECT CODPRO, ESTATU, DIFCON FROM EST262 WHERE CODINV = ? AND SEQMOV = 0 "
                  "AND DIFCON <> 0 ORDER BY 1");
    Stmt latest(p, "SELECT SEQMOV, PREMED FROM EST250 WHERE CODPRO = ? ORDER BY SEQMOV DESC "
                   "LIMIT 1");
    Stmt movement(p, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV,"
                     " PREMED, ESTATU, DOCORI, SEQDOC) VALUES (?,?,?,?,'Acerto',?,?,?,?,?,?)");
    Stmt counter(p, "INSERT INTO EST200 (CODPRO, ULTSEQ) VALUES (?, ?) "
                    "ON CONFLICT (CODPRO) DO UPDATE SET ULTSEQ = excluded.ULTSEQ");
    Stmt product(p, "UPDATE PRO075 SET ESTATU = ? WHERE CODPRO = ?");
    Stmt item(p, "UPDATE EST262 SET SEQMOV = ?, DATMOV = ? WHERE CODINV = ? AND CODPRO = ?");
    Stmt situation(p, "UPDATE EST260 SET SITINV = 'Fechado' WHERE CODINV = ?");
    const std::string today = kToday.toString(Qt::ISODate).toStdString();
    long long number = 0;
    items.text(1, inventory);
    while (items.step()) {
        const std::string code = items.columnText(0);
        const double balance = items.columnNumber(1);
        const double d = items.columnNumber(2);
        long long sequence = 1;
        double average = 1;
        latest.text(1, code);
        if (latest.step()) {
            sequence = latest.columnInteger(0) + 1;
            if (!latest.columnNull(1))
                average = latest.columnNumber(1);
        }
        latest.reset();
        const double quantity = d > 0 ? d : -d;
        movement.text(1, code)
            .integer(2, sequence)
            .text(3, today)
            .text(4, d > 0 ? "Entrada" : "Saída")
            .number(5, quantity)
            .number(6, quantity * average)
            .number(7, average)
            .number(8, balance + d)
            .text(9, inventory)
            .number(10, double(++number))
            .run();
        counter.text(1, code).integer(2, sequence).run();
        product.number(1, balance + d).text(2, code).run();
        item.integer(1, sequence).text(2, today).text(3, inventory).text(4, code).run();
    }
    situation.text(1, inventory).run();
    p.exec("COMMIT");
}

} // namespace

std::vector<Row> inventoryRows(const Context& context) {
    const std::string open = kOpenInventory.toStdString();
    const QString collector = QString::fromStdString(context.collector.string());
    Step confirm(timedRow("confirm products into an inventory", 3000));
    Step import(timedRow("import the collector file", 2000));
    Step differences(timedRow("compute differences", 5000));
    Step posting(timedRow("post adjustments", 15000));
    confirm.row.maxRatio = 2;
    differences.row.maxRatio = 2;
    posting.row.maxRatio = 2.5;

    const int runs = std::min(context.runs, 3);
    for (int run = 0; run < runs; ++run) {
        const fs::path file = workingCopy(context, "work-inventory.mdb");
        {
            orvela::Database db(QString::fromStdString(file.string()),
                                orvela::Regional::brazilian());
            orvela::ConfirmResult confirmed;
            confirm.measure([&] {
                // The selection page's list of every product, then the step.
                orvela::createInventory(db, {kNewInventory, kToday, orvela::kAberto, {}});
                orvela::Query list(db);
                orvela::loadSelectableProducts(list);
                const QList<orvela::ListedProduct> listed =
                    orvela::readListedProducts(db, list, 0, 8);
                list.close();
                confirmed = orvela::confirmProducts(db, orvela::kAberto, kNewInventory, listed);
            });
            confirm.row.note = std::to_string(confirmed.added) + " items added";

            orvela::ImportResult imported;
            import.measure([&] { imported = orvela::importCollectorFile(db, collector);
        });
        import.row.note = std::to_string(imported.lines) + " lines, " +
                          std::to_string(imported.added) + " counts added, " +
                          std::to_string(imported.alreadyCounted) + " already counted";

        orvela::DifferencesResult computed;
        differences.measure(
            [&] { computed = orvela::computeDifferences(db, orvela::kAberto, kOpenInventory); });
        differences.row.note = std::to_string(computed.items) + " items, " +
                               std::to_string(computed.takenOver) + " counts taken over";

        orvela::PostingResult posted;
        posting.measure([&] {
            posted = orvela::postAdjustments(db, orvela::kAcertos, kOpenInventory, kToday);
        });
        posting.row.note = std::to_string(posted.posted) + " movements";
    }
    fs::remove(file);

    const fs::path plainFile = workingCopy(context, "work-inventory-plain.mdb");
    {
        Plain p(plainFile.string());
        p.exec("PRAGMA synchronous=FULL");
        confirm.baseline([&] { plainConfirm(p, kNewInventory.toStdString()); });
            import.baseline([&] { plainImport(p, context.collector);
    });
    differences.baseline([&] { plainDifferences(p, open); });
    posting.baseline([&] { plainPosting(p, open); });
}
fs::remove(plainFile);
} // namespace orvela::bench
return {confirm.finish(), import.finish(), differences.finish(), posting.finish()};
}

} // namespace orvela::bench
