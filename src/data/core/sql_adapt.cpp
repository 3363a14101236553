#include "data/core/sql_adapt.h"

#include "data/core/schema.h"
#include "data/core/sql_text.h"
#include "data/core/value_text.h"

#include <QSet>

namespace orvela::detail {

namespace {

using K = sql::Token::Kind;
using Tokens = QList<sql::Token>;

qsizetype nextSolid(const Tokens& t, qsizetype i) {
    while (i < t.size() && t[i].kind == K::Space)
        ++i;
    return i;
}

qsizetype prevSolid(const Tokens& t, qsizetype i) {
    while (i >= 0 && t[i].kind == K::Space)
        --i;
    return i;
}

bool isComparison(const sql::Token& t) {
    static const QStringList ops = {
        QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
        QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("==")};
    return t.kind == K::Symbol && ops.contains(t.text);
}

bool isAggregate(const sql::Token& t) {
    static const QStringList names = {QStringLiteral("COUNT"),       QStringLiteral("SUM"),
                                      QStringLiteral("AVG"),         QStringLiteral("MIN"),
                                      QStringLiteral("MAX"),         QStringLiteral("TOTAL"),
                                      QStringLiteral("GROUP_CONCAT")};
    return t.kind == K::Word && names.contains(t.text.toUpper());
}

QString render(const Tokens& t, qsizetype from, qsizetype to) {
    QString out;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < to && i < t.size(); ++i)
        out += t[i].text;
    return out.trimmed();
}

/// Token ranges [first, last) of the comma-separated items of [from, to) at depth 0.
QList<std::pair<qsizetype, qsizetype>> splitItems(const Tokens& t, const std::vector<int>& depth,
                                                  qsizetype from, qsizetype to) {
    QList<std::pair<qsizetype, qsizetype>> items;
    qsizetype start = from;
    for (qsizetype i = from; i < to; ++i) {
        if (depth[size_t(i)] == 0 && t[i].kind == K::Symbol && t[i].text == u',') {
            items.append({start, i});
            start = i + 1;
        }
    }
    if (start < to)
        items.append({start, to});
    return items;
}

} // namespace

namespace adapt {

Clauses findClauses(const Tokens& t) {
    // Depth of parentheses before each token, and the top-level clauses.
    std::vector<int> depth(size_t(t.size()), 0);
    qsizetype fromPos = -1, wherePos = -1, orderPos = -1;
    bool keyable = true;
    {
        int d = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i].text == u')')
                --d;
            depth[size_t(i)] = d;
            if (t[i].text == u'(')
                ++d;
            if (d != 0 || t[i].kind != K::Word)
                continue;
            if (fromPos < 0 && t[i].isWord(u"FROM"))
                fromPos = i;
            else if (fromPos >= 0 && wherePos < 0 && orderPos < 0 && t[i].isWord(u"WHERE"))
                wherePos = i;
            else if (orderPos < 0 && t[i].isWord(u"ORDER"))
                orderPos = i;
            else if (t[i].isWord(u"DISTINCT") || t[i].isWord(u"GROUP") || t[i].isWord(u"HAVING") ||
                     t[i].isWord(u"UNION") || t[i].isWord(u"INTERSECT") || t[i].isWord(u"EXCEPT") ||
                     t[i].isWord(u"JOIN") || t[i].isWord(u"LIMIT") || t[i].isWord(u"OFFSET") ||
                     t[i].isWord(u"WINDOW") || t[i].isWord(u"ALL"))
                keyable = false;
        }
    }
    const qsizetype first = nextSolid(t, 0);
    if (first >= t.size() || !t[first].isWord(u"SELECT") || fromPos < 0)
        keyable = false;
    if (orderPos >= 0 && wherePos > orderPos)
        keyable = false;
    const qsizetype fromEnd = wherePos >= 0 ? wherePos : orderPos >= 0 ? orderPos : t.size();

    Clauses c;
    c.depth = std::move(depth);
    c.select = first < t.size() ? first : -1;
    c.from = fromPos;
    c.where = wherePos;
    c.order = orderPos;
    c.fromEnd = fromEnd;
    c.keyable = keyable;
    return c;
}

std::vector<bool> renderParametersLikeAndDates(Tokens& t, const Dialect& dialect) {
    // Parameters, and which of them meet a date column.
    std::vector<qsizetype> paramAt;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t[i].kind == K::Parameter)
            paramAt.push_back(i);
    std::vector<bool> dateParam(paramAt.size(), false);
    auto paramIndex = [&](qsizetype tokenPos) -> int {
        for (size_t k = 0; k < paramAt.size(); ++k)
            if (paramAt[k] == tokenPos)
                return int(k);
        return -1;
    };
    auto columnStart = [&](qsizetype col) {
        // "owner.column" starts at the owner.
        const qsizetype dot = prevSolid(t, col - 1);
        if (dot >= 0 && t[dot].text == u'.') {
            const qsizetype owner = prevSolid(t, dot - 1);
            if (owner >= 0 && t[owner].kind == K::Word)
                return owner;
        }
        return col;
    };

    for (size_t k = 0; k < paramAt.size(); ++k)
        t[paramAt[k]].text = dialect.parameter(int(k));

    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].kind != K::Word)
            continue;
        if (t[i].isWord(u"LIKE")) {
            // "column [NOT] LIKE value", rendered by the engine.
            qsizetype before = prevSolid(t, i - 1);
            const bool negated = before >= 0 && t[before].isWord(u"NOT");
            if (negated)
                before = prevSolid(t, before - 1);
            const qsizetype rhs = nextSolid(t, i + 1);
            const qsizetype afterRhs = rhs < t.size() ? nextSolid(t, rhs + 1) : t.size();
            if (before < 0 || t[before].kind != K::Word)
                continue;
            if (rhs >= t.size() || (t[rhs].kind != K::Parameter && t[rhs].kind != K::String) ||
                (afterRhs < t.size() && t[afterRhs].isWord(u"ESCAPE"))) {
                // Left to the engine's own LIKE; a date still reads as text.
                if (isDateColumn(t[before].text)) {
                    const qsizetype start = columnStart(before);
                    t[start].text = dialect.dateAsText(render(t, start, before + 1));
                    for (qsizetype j = start + 1; j <= before; ++j)
                        t[j].text.clear();
                }
                continue;
            }
            const qsizetype start = columnStart(before);
            QString value = render(t, start, before + 1);
            if (isDateColumn(t[before].text))
                value = dialect.dateAsText(value);
            t[start].text = dialect.like(value, t[rhs].text, negated);
            for (qsizetype j = start + 1; j <= rhs; ++j)
                t[j].text.clear();
            i = rhs;
            continue;
        }
        if (!isDateColumn(t[i].text))
            continue;
        // "date op :p" and ":p op date" compare as dates.
        const qsizetype after = nextSolid(t, i + 1);
        if (after < t.size() && isComparison(t[after])) {
            const qsizetype rhs = nextSolid(t, after + 1);
            if (rhs < t.size() && t[rhs].kind == K::Parameter)
                dateParam[size_t(paramIndex(rhs))] = true;
        }
        const qsizetype before = prevSolid(t, columnStart(i) - 1);
        if (before >= 0 && isComparison(t[before])) {
            const qsizetype lhs = prevSolid(t, before - 1);
            if (lhs >= 0 && t[lhs].kind == K::Parameter)
                dateParam[size_t(paramIndex(lhs))] = true;
        }
    }

    return dateParam;
}

void resolveOrder(const Tokens& t, const Clauses& c, const QStringList& exprs,
                  const QStringList& aliases, AdaptedStatement& out) {
    const std::vector<int>& depth = c.depth;
    const qsizetype orderPos = c.order;
    if (orderPos < 0)
        return;
    const qsizetype by = nextSolid(t, orderPos + 1);
    if (by >= t.size() || !t[by].isWord(u"BY")) {
        out.orderResolved = false;
        return;
    }
    // Columns of each table seen so far in the order; once a table's whole key
    // is among them, a later column of the same table cannot break a tie.
    QHash<QString, QSet<QString>> seen;
    auto tableOf = [&](const QString& owner, const QString& column) -> QString {
        for (qsizetype k = 0; k < out.tableRefs.size(); ++k) {
            if (!owner.isEmpty()) {
                if (out.tableRefs[k].compare(owner, Qt::CaseInsensitive) == 0)
                    return out.tableNames[k];
                continue;
            }
        }
        if (!owner.isEmpty())
            return {};
        QString found;
        for (const QString& name : std::as_const(out.tableNames)) {
            for (const FieldDef& f : findTableDef(name)->fields) {
                if (f.name.compare(column, Qt::CaseInsensitive) == 0) {
                    if (!found.isEmpty() && found != name)
                        return {}; // ambiguous
                    found = name;
                }
            }
        }
        return found;
    };
    auto keyComplete = [&](const QString& table) {
        const TableDef* def = findTableDef(table);
        if (!def || def->key.isEmpty())
            return false;
        for (const QString& k : def->key)
            if (!seen[table].contains(k.toUpper()))
                return false;
        return true;
    };
    for (const auto& [a, b] : splitItems(t, depth, by + 1, t.size())) {
        const qsizetype head = nextSolid(t, a);
        if (head >= b) {
            out.orderResolved = false;
            break;
        }
        QString expr;
        bool fromList = false;
        bool ok = false;
        const int n = t[head].kind == K::Number ? t[head].text.toInt(&ok) : 0;
        if (ok) {
            if (n < 1 || n > exprs.size() || exprs[n - 1].isEmpty()) {
                out.orderResolved = false;
                break;
            }
            expr = exprs[n - 1];
            fromList = true;
        } else if (t[head].kind == K::Word && aliases.contains(t[head].text, Qt::CaseInsensitive)) {
            for (qsizetype k = 0; k < aliases.size(); ++k)
                if (aliases[k].compare(t[head].text, Qt::CaseInsensitive) == 0)
                    expr = exprs[k];
            if (expr.isEmpty()) {
                out.orderResolved = false;
                break;
            }
            fromList = true;
        }
        // Trailing ASC, DESC, NULLS FIRST/LAST stay as they are.
        qsizetype modStart = b;
        for (qsizetype i = prevSolid(t, b - 1); i > head; i = prevSolid(t, i - 1)) {
            if (t[i].isWord(u"ASC") || t[i].isWord(u"DESC") || t[i].isWord(u"NULLS") ||
                t[i].isWord(u"FIRST") || t[i].isWord(u"LAST"))
                modStart = i;
            else
                break;
        }
        if (!fromList)
            expr = render(t, a, modStart);
        else if (modStart != head + 1 && nextSolid(t, head + 1) < modStart) {
            out.orderResolved = false; // "1 COLLATE x" and the like
            break;
        }
        const QString term = (fromList ? u'(' + expr + u')' : expr) + u' ' + render(t, modStart, b);
        // Is the term a plain column, "column" or "owner.column"?
        QStringList words;
        bool plain = true;
        for (const sql::Token& x : sql::tokenize(expr)) {
            if (x.kind == K::Word)
                words.append(x.text);
            else if (x.kind != K::Space && x.text != u'.')
                plain = false;
        }
        QString table, column;
        if (plain && (words.size() == 1 || words.size() == 2)) {
            column = words.last().toUpper();
            table = tableOf(words.size() == 2 ? words[0] : QString(), column);
        }
        if (!table.isEmpty() && keyComplete(table))
            continue; // ties here share the same row of that table
        if (!table.isEmpty())
            seen[table].insert(column);
        out.order.append(term.trimmed());
    }
    return;
}

} // namespace adapt

AdaptedStatement adaptStatement(const QString& statement, const QList<QVariant>& params,
                                const Regional& regional, const Dialect& dialect) {
    Tokens t = sql::tokenize(statement);
    AdaptedStatement out;

    const adapt::Clauses clauses = adapt::findClauses(t);
    const std::vector<int>& depth = clauses.depth;
    const qsizetype fromPos = clauses.from, wherePos = clauses.where, orderPos = clauses.order;
    const qsizetype first = clauses.select < 0 ? t.size() : clauses.select;
    const qsizetype fromEnd = clauses.fromEnd;
    bool keyable = clauses.keyable;
    // The tables of FROM: "name", "name alias" or "name AS alias", nothing else.
    if (keyable) {
        for (const auto& [a, b] : splitItems(t, depth, fromPos + 1, fromEnd)) {
            QStringList words;
            for (qsizetype i = a; i < b && keyable; ++i) {
                if (t[i].kind == K::Space)
                    continue;
                if (t[i].kind != K::Word)
                    keyable = false;
                else if (!t[i].isWord(u"AS"))
                    words.append(t[i].text);
            }
            if (words.isEmpty() || words.size() > 2 || !findTableDef(words[0]))
                keyable = false;
            if (!keyable)
                break;
            out.tableNames.append(findTableDef(words[0])->name);
            out.tableRefs.append(words.last());
        }
    }
    if (keyable) {
        for (qsizetype i = first + 1; i < fromPos; ++i)
            if (isAggregate(t[i]) && nextSolid(t, i + 1) < t.size() &&
                t[nextSolid(t, i + 1)].text == u'(')
                keyable = false;
    }
    out.keyable = keyable;
    if (keyable && out.tableNames.size() == 1 &&
        out.tableRefs[0].compare(out.tableNames[0], Qt::CaseInsensitive) == 0)
        out.singleTable = out.tableRefs[0];

    // Parameters as the engine writes them, LIKE and dates read as text;
    // which parameters meet a date column.
    const std::vector<bool> dateParam = adapt::renderParametersLikeAndDates(t, dialect);
    for (size_t k = 0; k < dateParam.size(); ++k) {
        QVariant v = params.value(qsizetype(k));
        if (dateParam[k] && v.typeId() != QMetaType::QDate && v.typeId() != QMetaType::Nullptr)
            v = parseDate(v.toString(), regional); // typed by the user, in the regional form
        out.params.append(v);
    }

    out.sql = sql::join(t);
    if (!out.singleTable.isEmpty()) {
        Tokens withKey = t;
        withKey[fromPos].text = QStringLiteral(", %1 AS %2 %3")
                                    .arg(dialect.rowKey(out.singleTable), QLatin1String(kKeyColumn),
                                         withKey[fromPos].text);
        out.sqlWithKey = sql::join(withKey);
    }
    if (!keyable)
        return out;

    out.selectList = render(t, first + 1, fromPos);
    out.fromList = render(t, fromPos + 1, fromEnd);
    if (wherePos >= 0)
        out.where = render(t, wherePos, orderPos >= 0 ? orderPos : t.size());

    // Result positions in ORDER BY stand for the select list's expressions.
    QStringList exprs;
    QStringList aliases;
    bool spelled = true;
    for (const auto& [a, b] : splitItems(t, depth, first + 1, fromPos)) {
        qsizetype end = b;
        QString alias;
        const qsizetype last = prevSolid(t, b - 1);
        const qsizetype beforeLast = last > a ? prevSolid(t, last - 1) : -1;
        if (last >= a && t[last].kind == K::Word && beforeLast >= a &&
            (t[beforeLast].isWord(u"AS") ||
             (t[beforeLast].kind == K::Word && t[beforeLast].text != u'.'))) {
            alias = t[last].text;
            end = t[beforeLast].isWord(u"AS") ? beforeLast : last;
        }
        const QString expr = render(t, a, end);
        if (expr == u'*' || expr.endsWith(QStringLiteral(".*"))) {
            // Every column of every table, or of the one named, in file order.
            const QString owner = expr == u'*' ? QString() : expr.chopped(2).trimmed();
            bool known = false;
            for (qsizetype k = 0; k < out.tableRefs.size(); ++k) {
                if (!owner.isEmpty() && out.tableRefs[k].compare(owner, Qt::CaseInsensitive) != 0)
                    continue;
                known = true;
                for (const FieldDef& f : findTableDef(out.tableNames[k])->fields) {
                    exprs.append(out.tableRefs[k] + u'.' + f.name);
                    aliases.append(QString());
                }
            }
            if (!known)
                spelled = false;
            continue;
        }
        exprs.append(expr);
        aliases.append(alias);
    }
    if (spelled)
        out.columns = exprs;
    adapt::resolveOrder(t, clauses, exprs, aliases, out);
    return out;
}

QString Dialect::insertRow(const QString& table, const QStringList& columns) const {
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(parameter(i));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
        .arg(table, columns.join(u','), marks.join(u','), QLatin1String(kHiddenKeyColumn));
}

QString Dialect::unchangedRow(const QString& table, const QStringList& columns, int first) const {
    QString where = QStringLiteral("%1 = %2").arg(rowKey(table), parameter(first));
    for (int i = 0; i < columns.size(); ++i)
        where += QStringLiteral(" AND ") + sameAs(columns[i], parameter(first + 1 + i));
    return where;
}

QString Dialect::updateRow(const QString& table, const QStringList& set,
                           const QStringList& columns) const {
    QStringList sets;
    for (int i = 0; i < set.size(); ++i)
        sets.append(QStringLiteral("%1 = %2").arg(set[i], parameter(i)));
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
        .arg(table, sets.join(u','), unchangedRow(table, columns, int(set.size())),
             QLatin1String(kHiddenKeyColumn));
}

QString Dialect::deleteRow(const QString& table, const QStringList& columns) const {
    return QStringLiteral("DELETE FROM %1 WHERE %2 RETURNING %3")
        .arg(table, unchangedRow(table, columns, 0), QLatin1String(kHiddenKeyColumn));
}

} // namespace orvela::detail
