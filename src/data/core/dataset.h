#pragma once

#include "data/core/engine.h"
#include "data/core/schema.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace orvela {

class Database;
class DataSet;

/// A stored value as a field's text shows it (see Field::text).
QString valueText(const QVariant& value, const Regional& regional);

/// A handle on one field of a data set's current record.
class Field {
public:
    Field(DataSet& owner, int index)
        : m_owner(&owner)
        , m_index(index) {}
    int index() const { return m_index; }
    QString name() const;
    FieldType type() const;
    bool isNull() const;
    /// The field as an edit box shows it; empty when it has no value.
    QString text() const;
    /// Converts with the regional settings; an empty text clears the value.
    /// Throws ConvertError, or Error when the record is not being edited.
    void setText(const QString& text);
    /// Numbers as numbers; no value reads as 0. Throws on a text field
    /// that does not hold a number.
    double asNumber() const;
    QVariant value() const;
    void setValue(const QVariant& value);

private:
    DataSet* m_owner;
    int m_index;
};

/// Common behaviour of table and query objects: a static snapshot of rows
/// walked one current record at a time, with insert/edit/post/cancel/delete.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    explicit DataSet(Database& db, QObject* parent = nullptr);
    ~DataSet() override;

    Database& database() const { return *m_db; }

    void open();
    /// Closing discards an insert or edit that was not posted.
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    /// Closes and opens again, keeping the current position where it can.
    void refresh();

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }
    bool isModified() const { return m_modified; }

    void first();
    void next();
    void prior();
    void last();
    /// Makes row `index` (0-based) current; false when there is none.
    bool moveTo(qsizetype index);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty();
    /// 0-based index of the current record; -1 on an empty result or a new record.
    qsizetype recNo() const;
    /// Reads to the end when needed.
    qsizetype recordCount();
    /// Rows known so far without reading further, for views that show a
    /// large result as it is scrolled; fetchMore() reads at least `rows` more.
    qsizetype fetchedCount() const;
    bool canFetchMore() const;
    void fetchMore(qsizetype rows);

    /// Starts a new record; once posted it stands last, where it will also
    /// stand when the object is opened again.
    void insert();
    void append() { insert(); }
    void edit();
    void post();
    void cancel();
    void remove();

    /// First record in order whose `column` begins with `text`, ignoring case.
    /// When none is found the current record stays where it was.
    bool locate(const QString& column, const QString& text);

    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString& name);
    /// -1 when there is no such field.
    int fieldIndex(const QString& name) const;
    const QList<FieldDef>& fieldDefs() const;

    /// Values of any row, for grids; the current record's edit buffer for the
    /// current row while editing.
    QVariant valueAt(qsizetype row, int field);
    QString textAt(qsizetype row, int field);
    /// Whether rows can be written through this object.
    bool canModify() const;

    /// Called by post() before writing, so bound controls hand over their
    /// pending text. Throwing stops the post.
    void addUpdateRecordHandler(QObject* owner, std::function<void()> handler);
    /// When a post hook runs inside the post's transaction.
    enum class HookTime {
        /// Before the record is written: a check that throws here stops the
        /// post with its own message, ahead of any key error of the write.
        BeforeWrite,
        /// After the record is written: what it writes is stored with the
        /// record or not at all.
        AfterWrite,
    };
    /// Hooks run in the order they were added; one goes away with its owner.
    void addPostHook(QObject* owner, std::function<void()> hook,
                     HookTime when = HookTime::AfterWrite);
    void removePostHooks(QObject* owner);
    /// Replaces the hook an earlier setPostHook gave (an empty one removes
    /// it), leaving the hooks of addPostHook alone.
    void setPostHook(std::function<void()> hook);

    // Used by Field.
    QVariant currentValue(int field) const;
    void setCurrentValue(int field, const QVariant& value);

signals:
    void stateChanged(orvela::DataSet::State state);
    /// The current record moved, or its values were replaced (post, cancel).
    void recordChanged();
    /// A field of the record being edited was set.
    void fieldChanged(int field);
    /// The row set changed (open, close, insert, delete): views reload.
    void rowsReset();

protected:
    virtual std::unique_ptr<detail::Cursor> openCursor() = 0;
    virtual bool readOnly() const { return false; }
    void requireOpen() const;
    QString objectLabel() const;

private:
    void setState(State state);
    void checkBrowseMode();
    void updateRecord();
    void loadCurrent();
    void runPostHooks(HookTime when);
    /// Changes the rows in memory once the write is in the file; `undo` puts
    /// the current record back when the enclosing transaction rolls back.
    void whenStored(std::function<void()> place, std::function<void()> undo);
    void placeInsert(const detail::RowKey& key, const detail::Row& values);
    void placeUpdate(const detail::RowKey& key, qsizetype hint, const detail::Row& values);
    void placeDelete(const detail::RowKey& key, qsizetype hint);
    qsizetype rowOfKey(const detail::RowKey& key, qsizetype hint) const;
    void forgetPendingCurrent() { m_pendingCurrent = {}; }
    /// Gives m_current the place of a current record posted beyond the rows
    /// not read yet, reading to the end; nothing to do otherwise.
    void placeCurrent();
    void forgetUnplacedCurrent() {
        m_unplacedCurrent = {};
        m_unplacedValues.clear();
    }
    void afterRollback();

    Database* m_db;
    std::unique_ptr<detail::Cursor> m_cursor;
    State m_state = State::Inactive;
    qsizetype m_current = -1; ///< row index; -1 when empty
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    detail::Row m_buffer; ///< current record's values (edit buffer while editing)
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_updateHandlers;
    struct PostHook {
        QPointer<QObject> owner;
        bool owned = false;
        std::function<void()> run;
        HookTime when = HookTime::AfterWrite;
    };
    std::vector<PostHook> m_postHooks;
    /// Each opening of a cursor gets a new number, so a placement waiting for
    /// a commit never lands in a cursor opened after the write.
    quint64 m_generation = 0;
    /// Key of a posted record that stays current but waits for the outer
    /// commit to enter the rows in memory; null when none.
    detail::RowKey m_pendingCurrent;
    /// Key and values of the current record when it is a posted row placed
    /// after rows not read yet: its index is known only once they are
    /// counted, which waits until something needs it. Null when none.
    detail::RowKey m_unplacedCurrent;
    detail::Row m_unplacedValues;
    /// The cursor was opened inside a transaction: its rows may include
    /// writes that a rollback takes back.
    bool m_openedInTransaction = false;
};

} // namespace orvela
