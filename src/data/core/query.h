#pragma once

#include "data/core/dataset.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace orvela {

namespace detail {
class RowSource;
}

/// The rows of a read-only statement, one pass in its order and none kept:
/// a long report walks its result once, so it is spared the data set's
/// reading back row by row and holds no more for a million rows than for ten.
class RowReader {
public:
    RowReader(std::unique_ptr<detail::RowSource> source, const Regional& regional);
    RowReader(RowReader&&) noexcept;
    ~RowReader();

    /// Moves to the next row (the first at the first call); false past the last.
    bool next();
    int fieldCount() const;
    /// The current row's value as a query's Field::value() holds it.
    QVariant value(int field) const;
    /// As Field::text().
    QString text(int field) const;

private:
    std::unique_ptr<detail::RowSource> m_source;
    const Regional* m_regional;
};

/// A parameter of a query's statement, reached by position.
struct Parameter {
    QString name;
    QString value;  ///< a text, converted by the column it meets
    QVariant typed; ///< a number or date given as such; when set, `value` is unused

    /// What is bound: the typed value when there is one, else the text.
    QVariant bound() const { return typed.isValid() ? typed : QVariant(value); }
};

/// A statement given as lines, joined with line breaks when it runs. A query
/// over one table can be edited and posted row by row unless read-only.
class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(Database& db, QObject* parent = nullptr);

    const QStringList& sql() const { return m_sql; }
    /// Replaces the statement; the query must be closed.
    void setSql(const QStringList& lines);
    void clearSql() { setSql({}); }
    void addSql(const QString& line);
    QString statement() const { return m_sql.join(u'\n'); }

    /// Parameters in the order of their appearance in the statement.
    int paramCount() const { return int(m_params.size()); }
    /// Throws when the statement has no parameter at that position.
    Parameter& param(int position);
    /// Names parameter `position` and gives it a value, in one step.
    void setParam(int position, const QString& name, const QString& value);
    /// Typed values, bound as they are: no text conversion on the way.
    void setParam(int position, const QString& name, double value);
    void setParam(int position, const QString& name, int value);
    void setParam(int position, const QString& name, qlonglong value);
    void setParam(int position, const QString& name, const QDate& value);
    void setParamValue(int position, const QString& name, const QVariant& value);

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    /// At most this many rows are read; 0 means all.
    void setMaxRecords(int maxRecords) { m_maxRecords = maxRecords; }

    /// The statement with its parameters as open() would run it read-only,
    /// given as a one-pass reader instead of opening the data set.
    RowReader readRows();

protected:
    std::unique_ptr<detail::Cursor> openCursor() override;
    bool readOnly() const override { return m_readOnly; }

private:
    void parseParameters();
    QList<QVariant> boundValues() const;

    QStringList m_sql;
    QList<Parameter> m_params;
    bool m_readOnly = false;
    int m_maxRecords = 0;
};

} // namespace orvela
