#pragma once

#include "data/core/query.h"

#include <QMetaObject>
#include <QString>
#include <QVariantList>
#include <optional>

namespace orvela {

class AppData;

/// The texts of the movement page's boxes that the posting computation reads
/// and fills.
struct MovementBoxes {
    QString code;      ///< DBEdit_CodPRO_MOV
    QString sequence;  ///< DBEdit_SEQMOV; "0" asks for the next number
    QString direction; ///< DBComboBox_EndSai
    QString type;      ///< DBComboBox_Mov
    QString quantity;  ///< DBEdit_QTDMOV
    QString value;     ///< DBEdit_VLRMOV
    QString balance;   ///< DBEdit_SALATU
    QString average;   ///< DBEdit_PREMED

    friend bool operator==(const MovementBoxes&, const MovementBoxes&) = default;
};

/// The posting computation of the movement page (DBEdit_VLRMOVExit): next
/// sequence number, running balance, weighted average price, and the counter
/// and product writes that go with them.
///
/// The counter and product writes are held back and stored by the movement's
/// own post of ADOTable_EST250, in its transaction, so that a movement that is
/// cancelled (or discarded by closing the table) leaves no trace. That post
/// is refused, storing nothing, when another copy of the program handed out
/// the same number meanwhile (Error) or changed the product (RecordChangedError).
/// Must not outlive the AppData it works on.
class MovementPosting {
public:
    explicit MovementPosting(AppData& data);
    ~MovementPosting();
    MovementPosting(const MovementPosting&) = delete;
    MovementPosting& operator=(const MovementPosting&) = delete;

    /// Returns the boxes as the page is to show them. Does nothing unless the
    /// sequence box reads exactly "0" and ADOTable_EST250 is inserting or
    /// editing. Validates the quantity and value before anything changes:
    /// throws ConvertError for a text that does not parse.
    MovementBoxes compute(const MovementBoxes& boxes);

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
    };

    void onStateChanged();
    /// Runs inside the movement's post transaction.
    void writePending();
    void writeCounter(const Pending& pending);
    void writeProduct(const Pending& pending);

    AppData& m_data;
    Query m_counter; ///< EST200 row at post time
    Query m_product; ///< PRO075 row, exact code
    std::optional<Pending> m_pending;
    QMetaObject::Connection m_stateConnection;
};

} // namespace orvela
