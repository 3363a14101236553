#include "inventory/core/item_batch.h"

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

} // namespace orvela::detail
