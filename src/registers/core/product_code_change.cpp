#include "registers/core/product_code_change.h"

#include "data/core/command.h"
#include "data/core/dataset.h"
#include "data/core/errors.h"

namespace orvela {

namespace {

/// Tables whose rows name a product in CODPRO, the counter last: it is what
/// a new code may not already have.
const char* const kReferringTables[] = {"EST250", "EST265", "EST262", "EST200"};

Error codeTaken(const QString& to, const QString& from) {
    return Error(QStringLiteral("Já há movimentos com o código \"%1\": o produto \"%2\" não "
                                "pode passar a usá-lo. O código não foi alterado.")
                     .arg(to, from));
}

qsizetype countRows(Database& db, const char* table, const QString& code) {
    Command count(db, QStringLiteral("select count(*) from %1 where CODPRO = :vCODPRO")
                          .arg(QLatin1String(table)));
    count.bind(0, code);
    return count.next() ? count.value(0).toLongLong() : 0;
}

} // namespace

ProductReferences productReferences(Database& db, const QString& code) {
    ProductReferences references;
    references.movements = countRows(db, "EST250", code);
    references.counts = countRows(db, "EST265", code);
    references.items = countRows(db, "EST262", code);
    references.counter = countRows(db, "EST200", code) > 0;
    return references;
}

void carryProductCode(Database& db, const QString& from, const QString& to) {
    if (countRows(db, "EST250", to) > 0 || countRows(db, "EST200", to) > 0)
        throw codeTaken(to, from);
    for (const char* table : kReferringTables) {
        Command update(db, QStringLiteral("update %1 set CODPRO = :vTO where CODPRO = :vFROM")
                               .arg(QLatin1String(table)));
        update.bind(0, to).bind(1, from).run();
    }
}

ProductCodeChange::ProductCodeChange(DataSet& products, Ask ask)
    : QObject(&products)
    , m_products(products)
    , m_ask(std::move(ask)) {
    const auto follow = [this](DataSet::State state) {
        m_move.reset();
        if (state == DataSet::State::Edit) {
            const int field = m_products.fieldIndex(QStringLiteral("CODPRO"));
            m_own = field >= 0 ? m_products.field(field).text() : QString();
        } else {
            m_own.reset();
        }
    };
    follow(products.state());
    connect(&products, &DataSet::stateChanged, this, follow);
    products.addUpdateRecordHandler(this, [this] { beforePost(); });
    // In the post's transaction, after the product's own row: all or nothing
    // (and again if the transaction is run again after a conflict).
    products.addPostHook(this, [this] {
        if (m_move)
            carryProductCode(m_products.database(), m_move->first, m_move->second);
    });
}

void ProductCodeChange::beforePost() {
    m_move.reset();
    const int field = m_products.fieldIndex(QStringLiteral("CODPRO"));
    if (!m_own || field < 0 || m_products.state() != DataSet::State::Edit)
        return;
    const QString code = m_products.field(field).text();
    if (code == *m_own || m_own->isEmpty())
        return;
    Database& db = m_products.database();
    const ProductReferences references = productReferences(db, *m_own);
    if (!references.any())
        return;
    const ProductReferences taken = productReferences(db, code);
    if (taken.movements > 0 || taken.counter)
        throw codeTaken(code, *m_own);
    if (!m_ask(*m_own, code, references))
        throw Error(QStringLiteral("O código do produto \"%1\" não foi alterado: seus "
                                   "movimentos e contagens continuam com ele.")
                        .arg(*m_own));
    m_move.emplace(*m_own, code);
}

} // namespace orvela
