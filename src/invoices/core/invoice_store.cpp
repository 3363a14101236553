#include "invoices/core/invoice_store.h"

#include "data/core/command.h"
#include "data/core/database.h"

namespace orvela {

namespace {

const QString kPosted = QStringLiteral("Lançada");
const QString kReversed = QStringLiteral("Estornada");

QString textOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

/// The invoice additions of the store: NFE100, one row per entry an imported
/// invoice posted, and NFE110, the supplier-code memory.
class DatabaseInvoiceStore : public InvoiceStore {
public:
    explicit DatabaseInvoiceStore(Database& db)
        : m_db(db) {}

    std::optional<ImportedInvoice> imported(const QString& key) override {
        Command read(m_db, QStringLiteral("select CHANFE, NUMITE, CNPEMI, NUMNFE, DATENT, CODPRO,"
                                          " QTDMOV, VLRMOV, SITNFE from NFE100"
                                          " where CHANFE = :key order by CHANFE, NUMITE"));
        read.bind(0, key);
        std::optional<ImportedInvoice> found;
        while (read.next()) {
            if (textOf(read.value(0)) != key)
                continue;
            if (!found)
                found = ImportedInvoice{
                    key,  textOf(read.value(2)), textOf(read.value(3)), read.value(4).toDate(), {},
                    false};
            found->items.append({read.value(1).toInt(), textOf(read.value(5)),
                                 read.value(6).toDouble(), read.value(7).toDouble()});
            if (textOf(read.value(8)) == kReversed)
                found->reversed = true;
        }
        return found;
    }

    void addImported(const ImportedInvoice& invoice) override {
        Command insert(m_db, QStringLiteral("insert into NFE100 (CHANFE, NUMITE, CNPEMI, NUMNFE,"
                                            " DATENT, CODPRO, QTDMOV, VLRMOV, SITNFE) values"
                                            " (:key, :item, :issuer, :number, :day, :product,"
                                            " :quantity, :value, :state)"));
        for (const ImportedItem& item : invoice.items)
            insert.bind(0, invoice.key)
                .bind(1, item.number)
                .bind(2, invoice.issuerDocument)
                .bind(3, invoice.number)
                .bind(4, invoice.entry)
                .bind(5, item.product)
                .bind(6, item.quantity)
                .bind(7, item.value)
                .bind(8, invoice.reversed ? kReversed : kPosted)
                .run();
    }

    void markReversed(const QString& key) override {
        Command(m_db, QStringLiteral("update NFE100 set SITNFE = :state where CHANFE = :key"))
            .bind(0, kReversed)
            .bind(1, key)
            .run();
    }

    std::optional<RememberedMatch> remembered(const QString& supplier,
                                              const QString& supplierCode) override {
        Command read(m_db, QStringLiteral("select CNPEMI, CODFOR, CODPRO, FATUNI from NFE110"
                                          " where CNPEMI = :supplier and CODFOR = :code"));
        read.bind(0, supplier).bind(1, supplierCode);
        while (read.next()) {
            if (textOf(read.value(0)) != supplier || textOf(read.value(1)) != supplierCode)
                continue;
            const QVariant factor = read.value(3);
            return RememberedMatch{textOf(read.value(2)),
                                   factor.isNull() ? 1.0 : factor.toDouble()};
        }
        return std::nullopt;
    }

    void remember(const QString& supplier, const QString& supplierCode,
                  const RememberedMatch& match) override {
        // One match a code: the latest replaces the one before.
        Command(m_db, QStringLiteral("delete from NFE110 where CNPEMI = :supplier"
                                     " and CODFOR = :code"))
            .bind(0, supplier)
            .bind(1, supplierCode)
            .run();
        Command(m_db, QStringLiteral("insert into NFE110 (CNPEMI, CODFOR, CODPRO, FATUNI)"
                                     " values (:supplier, :code, :product, :factor)"))
            .bind(0, supplier)
            .bind(1, supplierCode)
            .bind(2, match.product)
            .bind(3, match.factor)
            .run();
    }

    bool subtractsRecoverableIcms() override {
        Command read(m_db, QStringLiteral("select DESICM from NFE120"));
        return read.next() && textOf(read.value(0)) == QLatin1String("S");
    }

    void setSubtractsRecoverableIcms(bool on) override {
        m_db.run(Lock::Write, [&] {
            Command(m_db, QStringLiteral("delete from NFE120")).run();
            Command(m_db, QStringLiteral("insert into NFE120 (DESICM) values (:on)"))
                .bind(0, on ? QStringLiteral("S") : QStringLiteral("N"))
                .run();
        });
    }

private:
    Database& m_db;
};

} // namespace

std::unique_ptr<InvoiceStore> openInvoiceStore(Database& db) {
    return std::make_unique<DatabaseInvoiceStore>(db);
}

} // namespace orvela
