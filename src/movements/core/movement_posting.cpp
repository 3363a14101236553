#include "movements/core/movement_posting.h"

#include "app/core/app_data.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "movements/core/movement_entry.h"
#include "movements/core/movement_numbers.h"
#include "movements/core/product_lookup.h"

namespace orvela {

namespace {

/// Closes a private query however the write that used it ends.
class ClosedOnExit {
public:
    explicit ClosedOnExit(Query& query)
        : m_query(query) {}
    ~ClosedOnExit() { m_query.close(); }
    ClosedOnExit(const ClosedOnExit&) = delete;
    ClosedOnExit& operator=(const ClosedOnExit&) = delete;

private:
    Query& m_query;
};

QVariantList currentRow(DataSet& set) {
    QVariantList row;
    for (int i = 0; i < set.fieldCount(); ++i)
        row.append(set.field(i).value());
    return row;
}

} // namespace

MovementPosting::MovementPosting(AppData& data)
    : m_data(data)
    , m_counter(data.db())
    , m_product(data.db()) {
    m_counter.setObjectName(QStringLiteral("EST200"));
    m_product.setObjectName(QStringLiteral("PRO075"));
    m_stateConnection = QObject::connect(&m_data.ADOTable_EST250, &DataSet::stateChanged,
                                         [this](DataSet::State) { onStateChanged(); });
}

MovementPosting::~MovementPosting() {
    QObject::disconnect(m_stateConnection);
    dropPendingWrites();
}

void MovementPosting::dropPendingWrites() {
    if (!m_pending)
        return;
    m_pending.reset();
    m_data.ADOTable_EST250.setPostHook({});
}

void MovementPosting::onStateChanged() {
    // Whether the record was posted (the writes went with it) or cancelled,
    // closed or left, the writes belong to an edit that is over.
    if (!m_data.ADOTable_EST250.isEditing())
        dropPendingWrites();
}

MovementBoxes MovementPosting::compute(const MovementBoxes& boxes) {
    // Writes can only wait for a post while there is a record to post.
    if (boxes.sequence != kNextSequence || !m_data.ADOTable_EST250.isEditing())
        return boxes;
    // "0" asks for a new number: whatever an earlier computation of this
    // record left waiting no longer matches the boxes.
    dropPendingWrites();

    const Regional& regional = m_data.regional();
    const bool entry = boxes.direction == kEntrada;
    const bool exit = boxes.direction == kSaida;
    const bool adjustment = boxes.type == kAcerto;

    // Everything the steps below parse is checked first, in their order, so
    // that a bad text stops the computation before it has changed anything.
    double quantity = 0;
    double value = 0;
    if (entry || exit)
        quantity = parseNumber(boxes.quantity, regional);
    if (entry || (exit && !adjustment))
        value = parseNumber(boxes.value, regional);

    MovementBoxes out = boxes;
    Pending pending;
    pending.code = boxes.code;

    // Next sequence number, from the product's counter.
    Query& shared = m_data.ADOQuery_PES_PRO;
    shared.close();
    shared.setSql(
        {QStringLiteral("Select * from EST200"), QStringLiteral(" where CODPRO =:vCODPRO")});
    shared.setParam(0, QStringLiteral("vCODPRO"), boxes.code);
    shared.open();
    pending.counterFound = !shared.isEmpty();
    if (pending.counterFound) {
        pending.counterCode = shared.fieldByName(QStringLiteral("CODPRO")).text();
        pending.counterLast = shared.fieldByName(QStringLiteral("ULTSEQ")).asNumber();
        pending.sequence = qint64(pending.counterLast) + 1;
    } else {
        pending.sequence = 1;
    }
    shared.close();
    out.sequence = formatNumber(double(pending.sequence), regional);

    // Balance and average price of the latest stored movement. One row is
    // all that is needed, however long the product's history.
    Query& previous = m_data.ADOQuery_Pes_EST250;
    previous.close();
    previous.setSql({QStringLiteral("Select CODPRO,SEQMOV,ESTATU, PREMED from EST250"),
                     QStringLiteral(" where CODPRO = :vCODPRO ORDER BY 1,2 DESC")});
    previous.setParam(0, QStringLiteral("vCODPRO"), boxes.code);
    previous.setMaxRecords(1);
    previous.open();
    previous.setMaxRecords(0); // later users of this query read all their rows
    double balance = 0;
    double average = 0;
    if (!previous.isEmpty()) {
        // An empty balance or price reads as 0; a zero balance drops the price.
        balance = previous.fieldByName(QStringLiteral("ESTATU")).asNumber();
        if (balance != 0)
            average = previous.fieldByName(QStringLiteral("PREMED")).asNumber();
    }

    // A direction that is neither word computes nothing and touches no
    // product: only the number is handed out.
    if (entry || exit) {
        if (entry) {
            out.balance = computedNumberText(quantity + balance, regional);
            // An adjustment keeps the previous average (below), so its
            // division is skipped rather than allowed to overflow.
            if (!adjustment) {
                const double newBalance = parseNumber(out.balance, regional);
                double newAverage;
                if (newBalance != 0)
                    newAverage = (value + balance * average) / newBalance;
                else // nothing left to spread the value over: the entry's unit price
                    newAverage = quantity != 0 ? value / quantity : average;
                out.average = computedNumberText(newAverage, regional);
            }
        } else {
            out.balance = computedNumberText(balance - quantity, regional);
            out.average = computedNumberText(average, regional);
        }
        if (adjustment) {
            out.average = computedNumberText(average, regional);
            out.value = computedNumberText(quantity * average, regional);
        }

        // The product's balance and unit price, stored with the movement.
        if (openProductByCode(m_product, boxes.code)) {
            pending.updateProduct = true;
            pending.productRow = currentRow(m_product);
            pending.productBalance = out.balance;
            const double unitValue = parseNumber(out.value, regional);
            // A zero quantity has no unit price: the price stays as it is.
            if (quantity != 0) {
                pending.priceField = entry ? QStringLiteral("PRECUS") : QStringLiteral("PREVEN");
                pending.priceText = computedNumberText(unitValue / quantity, regional);
            }
        }
        m_product.close();
    }

    m_pending = std::move(pending);
    m_data.ADOTable_EST250.setPostHook([this] { writePending(); });
    return out;
}

void MovementPosting::writePending() {
    if (!m_pending)
        return;
    writeCounter(*m_pending);
    if (m_pending->updateProduct)
        writeProduct(*m_pending);
}

void MovementPosting::writeCounter(const Pending& pending) {
    const Regional& regional = m_data.regional();
    ClosedOnExit closed(m_counter);
    m_counter.close();
    m_counter.setSql(
        {QStringLiteral("Select * from EST200"), QStringLiteral(" where CODPRO =:vCODPRO")});
    m_counter.setParam(0, QStringLiteral("vCODPRO"), pending.code);
    m_counter.open();

    // Read inside the post's transaction, which holds the write lock: what is
    // seen here cannot change before the commit.
    const bool found = !m_counter.isEmpty();
    bool unchanged = found == pending.counterFound;
    if (unchanged && found)
        unchanged =
            m_counter.fieldByName(QStringLiteral("CODPRO")).text() == pending.counterCode &&
            m_counter.fieldByName(QStringLiteral("ULTSEQ")).asNumber() == pending.counterLast;
    if (!unchanged)
        throw Error(QStringLiteral("A sequência %1 do produto \"%2\" foi usada por outro usuário "
                                   "enquanto este movimento era digitado. Nada foi gravado; "
                                   "informe 0 na sequência para obter um novo número.")
                        .arg(formatNumber(double(pending.sequence), regional), pending.code));

    if (found) {
        m_counter.edit();
    } else {
        m_counter.append();
        m_counter.fieldByName(QStringLiteral("CODPRO")).setText(pending.code);
    }
    m_counter.fieldByName(QStringLiteral("ULTSEQ"))
        .setText(formatNumber(double(pending.sequence), regional));
    m_counter.post();
}

void MovementPosting::writeProduct(const Pending& pending) {
    ClosedOnExit closed(m_product);
    // The product must still be as it was when the balance was computed;
    // otherwise another user's change would be overwritten.
    if (!openProductByCode(m_product, pending.code) || currentRow(m_product) != pending.productRow)
        throw RecordChangedError();
    m_product.edit();
    m_product.fieldByName(QStringLiteral("ESTATU")).setText(pending.productBalance);
    if (!pending.priceField.isEmpty())
        m_product.fieldByName(pending.priceField).setText(pending.priceText);
    m_product.post();
}

} // namespace orvela
