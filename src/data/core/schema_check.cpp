#include "data/core/schema_check.h"

#include <algorithm>

namespace orvela {

namespace {

/// How many leading columns may come in any order among themselves: the
/// inventory header's code, date and observation.
qsizetype unorderedLead(const TableDef& def) {
    return def.name == QLatin1String("EST260") ? 3 : 0;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString tableLayoutProblem(const TableDef& def, const QStringList& columns,
                           const QString& trailingKey) {
    const qsizetype lead = unorderedLead(def);
    for (qsizetype i = 0; i < def.fields.size(); ++i) {
        const QString& want = def.fields[i].name;
        const qsizetype at = std::distance(
            columns.begin(), std::find_if(columns.begin(), columns.end(),
                                          [&](const QString& c) { return sameName(c, want); }));
        if (at == columns.size())
            return QStringLiteral("a tabela %1 não tem a coluna %2").arg(def.name, want);
        const bool placed = i < lead ? at < lead : at == i;
        if (!placed)
            return QStringLiteral("a coluna %1 da tabela %2 está na posição %3, e não na %4")
                .arg(want, def.name)
                .arg(at + 1)
                .arg(i + 1);
    }
    const qsizetype extra = columns.size() - def.fields.size();
    // The one extra column allowed is the table's own row key, by its name:
    // a file with a key of another name would get a second one.
    const bool keyOnly = extra == 1 && !trailingKey.isEmpty() &&
                         sameName(columns.last(), trailingKey) &&
                         sameName(trailingKey, def.hiddenKey);
    if (extra > 0 && !keyOnly)
        return QStringLiteral("a tabela %1 tem a coluna %2, que o sistema não usa")
            .arg(def.name, columns[def.fields.size()]);
    return {};
}

} // namespace orvela
