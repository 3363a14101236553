#include "data/core/sql_text.h"

namespace orvela::sql {

namespace {

bool isWordStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

QList<Token> tokenize(const QString& s) {
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto push = [&](Token::Kind kind, qsizetype from) {
        out.append(Token{kind, s.mid(from, i - from)});
    };
    while (i < n) {
        const qsizetype from = i;
        const QChar c = s[i];
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            push(Token::Kind::Space, from);
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            push(Token::Kind::Space, from);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            push(Token::Kind::Space, from);
        } else if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            // Quoted text or identifier; a doubled quote stands for itself.
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close != u']' && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == u'\'' ? Token::Kind::String : Token::Kind::Word, from);
        } else if (c == u':' && i + 1 < n && isWordChar(s[i + 1])) {
            ++i;
            while (i < n && isWordChar(s[i]))
                ++i;
            push(Token::Kind::Parameter, from);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'.'))
                ++i;
            push(Token::Kind::Number, from);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            push(Token::Kind::Word, from);
        } else {
            static const QStringList twoChar = {QStringLiteral("<>"), QStringLiteral(">="),
                                                QStringLiteral("<="), QStringLiteral("!="),
                                                QStringLiteral("||"), QStringLiteral("==")};
            i += (i + 1 < n && twoChar.contains(s.mid(i, 2))) ? 2 : 1;
            push(Token::Kind::Symbol, from);
        }
    }
    return out;
}

QString join(const QList<Token>& tokens) {
    QString out;
    for (const Token& t : tokens)
        out += t.text;
    return out;
}

QStringList parameterNames(const QString& statement) {
    QStringList names;
    for (const Token& t : tokenize(statement))
        if (t.kind == Token::Kind::Parameter)
            names.append(t.text.mid(1));
    return names;
}

} // namespace orvela::sql
