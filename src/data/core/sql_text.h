#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvela::sql {

/// A lexical piece of an SQL statement, enough to find parameters, column
/// names and keywords without being fooled by quoted text.
struct Token {
    enum class Kind { Word, Parameter, String, Number, Symbol, Space };
    Kind kind;
    QString text;

    bool isWord(QStringView word) const {
        return kind == Kind::Word && text.compare(word, Qt::CaseInsensitive) == 0;
    }
};

QList<Token> tokenize(const QString& statement);
QString join(const QList<Token>& tokens);
/// Names of the :name parameters, in order of appearance.
QStringList parameterNames(const QString& statement);

} // namespace orvela::sql
