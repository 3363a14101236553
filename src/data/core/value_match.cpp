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

namespace {

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// The same walk as likeMatch, byte by byte, so both agree on every ASCII input.
bool likeMatchAscii(std::string_view pattern, std::string_view text, char escape) {
    const auto p = [&](size_t i) { return foldAscii(pattern[i]); };
    const auto s = [&](size_t i) { return foldAscii(text[i]); };
    size_t pi = 0, si = 0;
    ptrdiff_t starP = -1, starS = -1;
    while (si < text.size()) {
        if (pi < pattern.size()) {
            const char c = p(pi);
            if (escape != 0 && c == escape && pi + 1 < pattern.size()) {
                if (p(pi + 1) == s(si)) {
                    pi += 2;
                    ++si;
                    continue;
                }
            } else if (c == '%') {
                starP = ptrdiff_t(pi++);
                starS = ptrdiff_t(si);
                continue;
            } else if (c == '_' || c == s(si)) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = size_t(starP) + 1;
        si = size_t(++starS);
    }
    while (pi < pattern.size() && pattern[pi] == '%')
        ++pi;
    return pi == pattern.size();
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace orvela::detail
