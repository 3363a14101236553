#include "registers/core/product_code_guard.h"

#include "data/core/dataset.h"
#include "data/core/errors.h"
#include "data/core/query.h"

namespace orvela {

namespace {
const QString kCode = QStringLiteral("CODPRO");
}

void ensureProductCodeFree(Database& db, const QString& code,
                           const std::optional<QString>& ownCode) {
    // An empty code is the key's own concern; an unchanged one is its own.
    if (code.isEmpty() || (ownCode && *ownCode == code))
        return;
    Query q(db);
    q.setReadOnly(true);
    q.setSql({QStringLiteral("select CODPRO from PRO075 where CODPRO = :vCODPRO")});
    q.setParam(0, QStringLiteral("vCODPRO"), code);
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        if (q.field(0).text() == code)
            throw Error(QStringLiteral("Já existe um produto com o código \"%1\". Informe outro "
                                       "código ou cancele.")
                            .arg(code));
    }
}

ProductCodeGuard::ProductCodeGuard(DataSet& products)
    : QObject(&products)
    , m_products(products) {
    const auto follow = [this](DataSet::State state) {
        // The code the record had when the edit began is its own to keep.
        if (state == DataSet::State::Edit) {
            const int field = m_products.fieldIndex(kCode);
            m_ownCode = field >= 0 ? m_products.field(field).text() : QString();
        } else if (state == DataSet::State::Insert) {
            m_ownCode.reset();
        }
    };
    follow(products.state());
    connect(&products, &DataSet::stateChanged, this, follow);
    products.addUpdateRecordHandler(this, [this] { check(); });
}

void ProductCodeGuard::check() {
    const int field = m_products.fieldIndex(kCode);
    if (field < 0 || !m_products.isEditing())
        return;
    ensureProductCodeFree(m_products.database(), m_products.field(field).text(), m_ownCode);
}

} // namespace orvela
