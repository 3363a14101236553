#include "data/core/query.h"

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/sql_text.h"

namespace orvela {

Query::Query(Database& db, QObject* parent)
    : DataSet(db, parent) {}

void Query::setSql(const QStringList& lines) {
    close();
    m_sql = lines;
    parseParameters();
}

void Query::addSql(const QString& line) {
    close();
    m_sql.append(line);
    parseParameters();
}

void Query::parseParameters() {
    // A parameter that keeps its name and position keeps its value, so lines
    // added after a value was given do not lose it.
    const QStringList names = sql::parameterNames(statement());
    QList<Parameter> params;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Parameter p{names[i], QString(), QVariant()};
        if (i < m_params.size() && m_params[i].name == names[i])
            p = m_params[i];
        params.append(p);
    }
    m_params = params;
}

Parameter& Query::param(int position) {
    if (position < 0 || position >= m_params.size())
        throw Error(QStringLiteral("A instrução não tem o parâmetro %1 (ela tem %2 parâmetro(s)).")
                        .arg(position)
                        .arg(m_params.size()));
    return m_params[position];
}

void Query::setParam(int position, const QString& name, const QString& value) {
    Parameter& p = param(position);
    p.name = name;
    p.value = value;
    p.typed = QVariant();
}

void Query::setParamValue(int position, const QString& name, const QVariant& value) {
    Parameter& p = param(position);
    p.name = name;
    if (value.typeId() == QMetaType::QString) {
        p.value = value.toString();
        p.typed = QVariant();
    } else {
        p.value.clear();
        // A null value binds as NULL, which no text can stand for.
        p.typed = value.isNull() ? QVariant::fromValue(nullptr) : value;
    }
}

void Query::setParam(int position, const QString& name, double value) {
    setParamValue(position, name, value);
}
void Query::setParam(int position, const QString& name, int value) {
    setParamValue(position, name, qlonglong(value));
}
void Query::setParam(int position, const QString& name, qlonglong value) {
    setParamValue(position, name, value);
}
void Query::setParam(int position, const QString& name, const QDate& value) {
    setParamValue(position, name, value);
}

QList<QVariant> Query::boundValues() const {
    if (m_sql.isEmpty() || statement().trimmed().isEmpty())
        throw Error(QStringLiteral("A consulta não tem instrução."));
    QList<QVariant> values;
    for (const Parameter& p : m_params)
        values.append(p.bound());
    return values;
}

std::unique_ptr<detail::Cursor> Query::openCursor() {
    const QList<QVariant> values = boundValues();
    return database().engine().openQuery(statement(), values, m_readOnly, m_maxRecords);
}

RowReader Query::readRows() {
    const QList<QVariant> values = boundValues();
    return RowReader(database().engine().openRows(statement(), values), database().regional());
}

// ---- RowReader ---------------------------------------------------------------

RowReader::RowReader(std::unique_ptr<detail::RowSource> source, const Regional& regional)
    : m_source(std::move(source))
    , m_regional(&regional) {}

RowReader::RowReader(RowReader&&) noexcept = default;
RowReader::~RowReader() = default;

bool RowReader::next() {
    return m_source->step();
}

int RowReader::fieldCount() const {
    return m_source->fieldCount();
}

QVariant RowReader::value(int field) const {
    return m_source->value(field);
}

QString RowReader::text(int field) const {
    return valueText(value(field), *m_regional);
}

} // namespace orvela
