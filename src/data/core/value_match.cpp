#include "data/core/value_match.h"

namespace orvela::detail {

bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const auto numeric = [](const QVariant& v) {
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
    };
    if (numeric(a) && numeric(b))
        return a.toDouble() == b.toDouble();
    return a.typeId() == b.typeId() && a == b;
}

bool likeMatch(const QString& pattern, const QString& text, QChar escape) {
    const QString p = pattern.toCaseFolded();
    const QString s = text.toCaseFolded();
    qsizetype pi = 0, si = 0, starP = -1, starS = -1;
    while (si < s.size()) {
        if (pi < p.size()) {
            const QChar c = p[pi];
            if (!escape.isNull() && c == escape && pi + 1 < p.size()) {
                if (p[pi + 1] == s[si]) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (c == u'%') {
                starP = pi++;
                starS = si;
                continue;
            } else if (c == u'_' || c == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP + 1;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

} // namespace orvela::detail
