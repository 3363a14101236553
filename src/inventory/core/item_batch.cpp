#include "inventory/core/item_batch.h"

#include "data/core/errors.h"
#include "data/core/field_numbers.h"

#include <charconv>
#include <cmath>

namespace orvela::detail {

namespace {
// Long enough that waiting on the disk costs little, short enough that the
// file is never far behind and another program is not kept waiting.
constexpr qint64 kGroupMs = 250;
} // namespace

ItemBatch::ItemBatch(Database& db, InventoryProgress progress, qsizetype total)
    : m_db(db)
    , m_progress(std::move(progress))
    , m_total(total) {}

ItemBatch::~ItemBatch() {
    // Leaving without finish() means an exception is on its way: whatever
    // was done already is kept.
    keepDone();
}

bool ItemBatch::start() {
    return !m_progress || m_progress(0, m_total);
}

void ItemBatch::openGroup(Lock lock) {
    if (m_group)
        return;
    m_group.emplace(m_db, lock);
    m_since.start();
    if (!m_guard)
        return;
    try {
        m_guard();
    } catch (...) {
        m_group.reset(); // nothing of this group is written yet
        throw;
    }
}

bool ItemBatch::advance() {
    ++m_done;
    if (m_group && m_since.elapsed() >= kGroupMs) {
        m_group->commit();
        m_group.reset();
    }
    if (m_progress && !m_progress(m_done, m_total)) {
        finish();
        return false;
    }
    return true;
}

void ItemBatch::finish() {
    if (m_group) {
        m_group->commit();
        m_group.reset();
    }
}

void ItemBatch::keepDone() noexcept {
    if (!m_group)
        return;
    try {
        m_group->commit();
    } catch (...) {
        // The error in hand is the one to report; the group is rolled back.
    }
    m_group.reset();
}

double storedNumber(const QVariant& raw, const Regional& regional) {
    const QVariant v = asNumberColumn(raw);
    if (v.typeId() == QMetaType::Double) {
        double rounded = 0;
        if (roundedAsText(v.toDouble(), &rounded))
            return rounded;
        return parseNumber(formatNumber(v.toDouble(), regional), regional);
    }
    return parseNumber(v.isNull() ? QString() : v.toString(), regional);
}

bool storedZero(const QVariant& raw) {
    const QVariant v = asNumberColumn(raw);
    return v.typeId() == QMetaType::Double ? v.toDouble() == 0 : v.toString() == u"0";
}

double storedResult(double value, const Regional& regional) {
    if (!std::isfinite(value))
        throw Error(QStringLiteral("O cálculo resultou em um número fora do intervalo permitido. "
                                   "Verifique a contagem e o saldo do item."));
    double rounded = 0;
    if (roundedAsText(value, &rounded))
        return rounded;
    return parseNumber(formatNumber(value, regional), regional);
}

} // namespace orvela::detail
