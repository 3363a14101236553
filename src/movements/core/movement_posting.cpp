#include "movements/core/movement_posting.h"

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/field_numbers.h"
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

/// A computed value as its number text reads back; the text path throws
/// for what overflowed.
double throughText(double value, const Regional& regional) {
    double rounded = 0;
    if (roundedAsText(value, &rounded))
        return rounded;
    return parseNumber(computedNumberText(value, regional), regional);
}

} // namespace

PostedStock postingRule(double balance, double average, const QString& direction,
                        const QString& type, double quantity, double value,
                        const Regional& regional) {
    const bool entry = direction == kEntrada;
    const bool exit = direction == kSaida;
    const bool adjustment = type == kAcerto;
    PostedStock out;
    // Balance and average by direction; a direction that is neither word
    // changes neither.
    if (entry) {
        const double newBalance = throughText(quantity + balance, regional);
        out.balance = newBalance;
        // An adjustment keeps the previous average (below), so its
        // division is skipped rather than allowed to overflow.
        if (!adjustment) {
            // The weighted average wherever it is defined and positive; the
            // entry's unit price where it is not (nothing left to average
            // over, or an owed balance that would make it negative).
            double newAverage = newBalance > 0 ? (value + balance * average) / newBalance : -1;
            if (!(newAverage > 0))
                newAverage = quantity != 0 ? value / quantity : average;
            out.average = throughText(newAverage, regional);
        }
    } else if (exit) {
        out.balance = throughText(balance - quantity, regional);
        out.average = throughText(average, regional);
    }
    // An adjustment is valued at the previous average whatever its
    // direction reads.
    if (adjustment) {
        out.average = throughText(average, regional);
        out.value = throughText(quantity * average, regional);
    }
    return out;
}

MovementPosting::MovementPosting(Database& db, Table& movements)
    : m_db(db)
    , m_movements(movements)
    , m_counterRead(db)
    , m_previous(db)
    , m_counter(db)
    , m_product(db) {
    m_counterRead.setObjectName(QStringLiteral("EST200"));
    m_previous.setObjectName(QStringLiteral("EST250"));
    m_counter.setObjectName(QStringLiteral("EST200"));
    m_product.setObjectName(QStringLiteral("PRO075"));
    m_counterRead.setSql(
        {QStringLiteral("Select * from EST200"), QStringLiteral(" where CODPRO =:vCODPRO")});
    m_counterRead.setReadOnly(true);
    m_previous.setSql({QStringLiteral("Select CODPRO,SEQMOV,ESTATU, PREMED from EST250"),
                       QStringLiteral(" where CODPRO = :vCODPRO ORDER BY 1,2 DESC")});
    m_previous.setReadOnly(true);
    m_previous.setMaxRecords(1);
    m_stateConnection = QObject::connect(&m_movements, &DataSet::stateChanged,
                                         [this](DataSet::State) { onStateChanged(); });
    m_movements.addPostHook(
        &m_handlerOwner, [this] { beforeWrite(); }, DataSet::HookTime::BeforeWrite);
}

MovementPosting::~MovementPosting() {
    QObject::disconnect(m_stateConnection);
    dropPendingWrites();
}

void MovementPosting::dropPendingWrites() {
    if (!m_pending)
        return;
    m_pending.reset();
    m_movements.setPostHook({});
}

void MovementPosting::onStateChanged() {
    // Whether the record was posted (the writes went with it) or cancelled,
    // closed or left, the writes belong to an edit that is over.
    if (!m_movements.isEditing())
        dropPendingWrites();
}

void MovementPosting::readPrevious(const QString& code, double* balance, double* average,
                                   QVariantList* row) {
    ClosedOnExit closed(m_previous);
    m_previous.close();
    m_previous.param(0).value = code;
    m_previous.open();
    *balance = 0;
    *average = 0;
    row->clear();
    if (!m_previous.isEmpty()) {
        *row = currentRow(m_previous);
        // An empty balance or price reads as 0; a zero balance drops the price.
        *balance = m_previous.fieldByName(QStringLiteral("ESTATU")).asNumber();
        if (*balance != 0)
            *average = m_previous.fieldByName(QStringLiteral("PREMED")).asNumber();
    }
}

MovementTexts MovementPosting::compute(const MovementTexts& boxes) {
    // Writes can only wait for a post while there is a record to post.
    if (boxes.sequence != kNextSequence || !m_movements.isEditing())
        return boxes;
    // "0" asks for a new number: whatever an earlier computation of this
    // record left waiting no longer matches the boxes.
    dropPendingWrites();

    const Regional& regional = m_db.regional();
    const bool entry = boxes.direction == kEntrada;
    const bool exit = boxes.direction == kSaida;
    const bool adjustment = boxes.type == kAcerto;

    // Everything the steps below parse is checked first, in their order, so
    // that a bad text stops the computation before it has changed anything.
    double quantity = 0;
    double value = 0;
    if (entry || exit || adjustment)
        quantity = parseNumber(boxes.quantity, regional);
    if (entry || (exit && !adjustment))
        value = parseNumber(boxes.value, regional);

    MovementTexts out = boxes;
    Pending pending;
    pending.code = boxes.code;

    // Next sequence number, from the product's counter.
    {
        ClosedOnExit closed(m_counterRead);
        m_counterRead.close();
        m_counterRead.param(0).value = boxes.code;
        m_counterRead.open();
        pending.counterFound = !m_counterRead.isEmpty();
        if (pending.counterFound) {
            pending.counterCode = m_counterRead.fieldByName(QStringLiteral("CODPRO")).text();
            pending.counterLast = m_counterRead.fieldByName(QStringLiteral("ULTSEQ")).asNumber();
            pending.sequence = qint64(pending.counterLast) + 1;
        } else {
            pending.sequence = 1;
        }
    }
    out.sequence = formatNumber(double(pending.sequence), regional);

    double balance = 0;
    double average = 0;
    readPrevious(boxes.code, &balance, &average, &pending.previousRow);

    const PostedStock posted =
        postingRule(balance, average, boxes.direction, boxes.type, quantity, value, regional);
    if (posted.balance)
        out.balance = computedNumberText(*posted.balance, regional);
    if (posted.average)
        out.average = computedNumberText(*posted.average, regional);
    if (posted.value)
        out.value = computedNumberText(*posted.value, regional);

    // The product's balance and unit price, stored with the movement. With
    // a direction that is neither word there is no balance to give it: the
    // product is left as it is rather than given an empty balance.
    if (entry || exit) {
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
    m_movements.setPostHook([this] { writePending(); });
    return out;
}

void MovementPosting::writePending() {
    if (!m_pending)
        return;
    writeCounter(*m_pending);
    if (m_pending->updateProduct)
        writeProduct(*m_pending);
}

void MovementPosting::checkCounter(const Pending& pending) {
    m_counter.close();
    m_counter.setSql(
        {QStringLiteral("Select * from EST200"), QStringLiteral(" where CODPRO =:vCODPRO")});
    m_counter.setParam(0, QStringLiteral("vCODPRO"), pending.code);
    m_counter.open();
    const bool found = !m_counter.isEmpty();
    bool unchanged = found == pending.counterFound;
    if (unchanged && found)
        unchanged =
            m_counter.fieldByName(QStringLiteral("CODPRO")).text() == pending.counterCode &&
            m_counter.fieldByName(QStringLiteral("ULTSEQ")).asNumber() == pending.counterLast;
    if (!unchanged)
        throw Error(
            QStringLiteral("A sequência %1 do produto \"%2\" foi usada por outro usuário "
                           "enquanto este movimento era digitado. Nada foi gravado; "
                           "informe 0 na sequência para obter um novo número.")
                .arg(formatNumber(double(pending.sequence), m_db.regional()), pending.code));
}

void MovementPosting::beforeWrite() {
    if (!m_pending)
        return;
    // Inside the post's transaction, which holds the write lock, and before
    // the movement's own insert, which would otherwise fail first on the
    // number another copy stored, with a message that says nothing of what
    // to do.
    ClosedOnExit closed(m_counter);
    checkCounter(*m_pending);
    checkPrevious(*m_pending);
}

void MovementPosting::checkPrevious(const Pending& pending) {
    // The counter check does not see a recalculation or an edit of the
    // latest movement, which leave the counter as it was.
    double balance = 0;
    double average = 0;
    QVariantList row;
    readPrevious(pending.code, &balance, &average, &row);
    if (row != pending.previousRow)
        throw RecordChangedError();
}

void MovementPosting::writeCounter(const Pending& pending) {
    const Regional& regional = m_db.regional();
    ClosedOnExit closed(m_counter);
    // Opens the counter row to write; the transaction holds the write lock,
    // so it still reads as beforeWrite() found it.
    checkCounter(pending);
    const bool found = !m_counter.isEmpty();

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
