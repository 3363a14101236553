#pragma once

#include "data/core/query.h"
#include "data/core/regional.h"
#include "data/core/table.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

namespace orvela {

/// The texts of a movement being entered that the posting computation reads
/// and fills, as number texts in the regional format.
struct MovementTexts {
    QString code;      ///< product code (CODPRO)
    QString sequence;  ///< SEQMOV; "0" asks for the next number
    QString direction; ///< ENTSAI
    QString type;      ///< TIPMOV
    QString quantity;  ///< QTDMOV
    QString value;     ///< VLRMOV
    QString balance;   ///< ESTATU
    QString average;   ///< PREMED

    friend bool operator==(const MovementTexts&, const MovementTexts&) = default;
};

/// What a movement leaves by the posting rule, each value as its number text
/// reads back. An unset value is one the rule does not compute: the balance
/// of a direction that is neither word, the value of all but an adjustment.
struct PostedStock {
    std::optional<double> balance;
    std::optional<double> average;
    std::optional<double> value;
};

/// The posting rule over the product's previous balance and average (the
/// latest movement's; its average counts as 0 with a zero balance): an entry
/// averages its value in while there is stock to average with, an exit
/// keeps the average, an adjustment ("Acerto") is valued at the previous
/// average. Throws Error when a figure overflows.
PostedStock postingRule(double balance, double average, const QString& direction,
                        const QString& type, double quantity, double value,
                        const Regional& regional);

/// The posting computation: next sequence number, running balance, weighted
/// average price, and the counter and product writes that go with them.
///
/// The counter and product writes are held back and stored by the movement's
/// own post of the movement table, in its transaction, so that a movement
/// that is cancelled (or discarded by closing the table) leaves no trace.
/// That post is refused, storing nothing, when another copy of the program
/// handed out the same number meanwhile (Error) or changed the product
/// (RecordChangedError). Reads and writes through statements of its own.
/// Must not outlive the database or the table it works on.
class MovementPosting {
public:
    /// `movements` is the movement table (EST250) whose record is being entered.
    MovementPosting(Database& db, Table& movements);
    ~MovementPosting();
    MovementPosting(const MovementPosting&) = delete;
    MovementPosting& operator=(const MovementPosting&) = delete;

    /// Returns the texts as the movement is to show them. Does nothing unless
    /// the sequence reads exactly "0" and the movement table is inserting or
    /// editing. Validates the quantity and value before anything changes:
    /// throws ConvertError for a text that does not parse.
    MovementTexts compute(const MovementTexts& typed);

    /// Whether a computed counter and product write waits for the post.
    bool hasPendingWrites() const { return m_pending.has_value(); }
    /// Forgets the waiting writes; the movement table's leaving its insert or
    /// edit state does this by itself.
    void dropPendingWrites();

private:
    struct Pending {
        QString code;
        qint64 sequence = 0;
        bool counterFound = false; ///< whether EST200 had a row for the code
        QString counterCode;       ///< that row's CODPRO and ULTSEQ as read
        double counterLast = 0;
        bool updateProduct = false;
        QVariantList productRow; ///< the product as read, for the optimistic check
        QString productBalance;
        QString priceField; ///< "PRECUS", "PREVEN", or empty to keep both prices
        QString priceText;
        /// The product's latest stored movement as the balance and average
        /// were computed from it; empty when it had none.
        QVariantList previousRow;
    };

    void onStateChanged();
    /// Throws the dedicated message when the counter no longer reads as it
    /// did when the number was handed out; leaves m_counter open on its row.
    void checkCounter(const Pending& pending);
    /// Runs when the movement is about to be posted, before it is written.
    void beforeWrite();
    /// Runs inside the movement's post transaction.
    void writePending();
    void writeCounter(const Pending& pending);
    void writeProduct(const Pending& pending);

    /// The product's latest stored movement: one row, however long its history.
    /// `row` gets its columns as read, empty when there is none.
    void readPrevious(const QString& code, double* balance, double* average, QVariantList* row);
    /// Throws RecordChangedError when the latest movement no longer reads as
    /// the computation found it (another copy recalculated, edited or
    /// deleted it): the balance and average would be stale.
    void checkPrevious(const Pending& pending);

    Database& m_db;
    Table& m_movements;
    Query m_counterRead; ///< EST200 row when the number is handed out
    Query m_previous;    ///< latest stored movement of the product
    Query m_counter;     ///< EST200 row at post time
    Query m_product;     ///< PRO075 row, exact code
    std::optional<Pending> m_pending;
    QMetaObject::Connection m_stateConnection;
    QObject m_handlerOwner; ///< ends the movement table's call to beforeWrite with this object
};

} // namespace orvela
