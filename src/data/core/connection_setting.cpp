#include "data/core/connection_setting.h"

#include "data/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>
#include <QUrl>

namespace orvela {

namespace {

const QString kMask = QStringLiteral("***");

/// Where the password's value lies in a connection text, and where its
/// whole setting (name and value, or `:value` of a URI) lies.
struct PasswordSpan {
    qsizetype settingFrom = -1, settingTo = -1;
    qsizetype valueFrom = -1, valueTo = -1;
    QString value; ///< unescaped or percent-decoded
    bool found() const { return valueFrom >= 0; }
};

bool isUri(const QString& c) {
    return c.startsWith(QLatin1String("postgresql://")) ||
           c.startsWith(QLatin1String("postgres://"));
}

/// Every password setting of a keyword string, as libpq reads it: names and
/// values separated by '=', values in single quotes or up to a blank, a
/// backslash taking the next character as it is.
QList<PasswordSpan> keywordPasswords(const QString& c) {
    QList<PasswordSpan> spans;
    qsizetype i = 0;
    const qsizetype n = c.size();
    while (i < n) {
        while (i < n && c[i].isSpace())
            ++i;
        const qsizetype nameFrom = i;
        while (i < n && c[i] != u'=' && !c[i].isSpace())
            ++i;
        const QString name = c.mid(nameFrom, i - nameFrom);
        while (i < n && c[i].isSpace())
            ++i;
        if (i >= n || c[i] != u'=')
            break; // not a keyword string libpq would take: nothing to find
        ++i;
        while (i < n && c[i].isSpace())
            ++i;
        const qsizetype valueFrom = i;
        QString value;
        if (i < n && c[i] == u'\'') {
            ++i;
            while (i < n && c[i] != u'\'') {
                if (c[i] == u'\\' && i + 1 < n)
                    ++i;
                value += c[i++];
            }
            if (i < n)
                ++i; // closing quote
        } else {
            while (i < n && !c[i].isSpace()) {
                if (c[i] == u'\\' && i + 1 < n)
                    ++i;
                value += c[i++];
            }
        }
        if (name == QLatin1String("password"))
            spans.append({nameFrom, i, valueFrom, i, value});
    }
    return spans;
}

/// The password of a URI's user part and of its `password=` parameters.
QList<PasswordSpan> uriPasswords(const QString& c) {
    QList<PasswordSpan> spans;
    const qsizetype start = c.indexOf(QLatin1String("://")) + 3;
    // libpq takes the user part only before the first '/'.
    qsizetype end = start;
    while (end < c.size() && c[end] != u'@' && c[end] != u'/')
        ++end;
    if (end < c.size() && c[end] == u'@') {
        const qsizetype colon = c.indexOf(u':', start);
        if (colon >= 0 && colon < end)
            spans.append({colon, end, colon + 1, end,
                          QUrl::fromPercentEncoding(c.mid(colon + 1, end - colon - 1).toUtf8())});
    }
    const qsizetype query = c.indexOf(u'?', start);
    if (query < 0)
        return spans;
    qsizetype i = query + 1;
    while (i <= c.size()) {
        qsizetype amp = c.indexOf(u'&', i);
        if (amp < 0)
            amp = c.size();
        const QString pair = c.mid(i, amp - i);
        if (pair.startsWith(QLatin1String("password="))) {
            const qsizetype from = i + 9;
            spans.append(
                {i, amp, from, amp, QUrl::fromPercentEncoding(c.mid(from, amp - from).toUtf8())});
        }
        i = amp + 1;
    }
    return spans;
}

QList<PasswordSpan> passwords(const QString& c) {
    return isUri(c) ? uriPasswords(c) : keywordPasswords(c);
}

} // namespace

QString connectionFromIni(const QString& iniText) {
    QString text = iniText;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inSection = false;
    QString found;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inSection = line.endsWith(u']') &&
                        line.mid(1, line.size() - 2)
                                .trimmed()
                                .compare(QLatin1String("Banco"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(QLatin1String("Conexao"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        found = value; // the last one counts, as in other ini readers
    }
    return found;
}

DatabaseSetting resolveDatabaseSetting(const QString& folder, const QString& variable) {
    if (!variable.trimmed().isEmpty())
        return {variable.trimmed(), QLatin1String(kDatabaseVariable)};
    const QString ini = QDir(folder).absoluteFilePath(QLatin1String(kSettingsFileName));
    if (!QFileInfo::exists(ini))
        return {};
    QFile file(ini);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o arquivo de configuração \"%1\" (%2). "
                                   "Sem ele não se sabe em qual banco de dados trabalhar.")
                        .arg(QDir::toNativeSeparators(ini), file.errorString()),
                    ErrorKind::Io);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString connection = connectionFromIni(utf8(file.readAll()));
    if (connection.isEmpty())
        return {};
    return {connection, ini};
}

QString settingWarning(const DatabaseSetting& setting) {
    if (!setting.origin.endsWith(QLatin1String(kSettingsFileName)) ||
        splitPassword(setting.connection).password.isEmpty())
        return {};
    return QStringLiteral("A senha do servidor está escrita em \"%1\", que qualquer pessoa com "
                          "acesso à pasta pode ler. Guarde-a no arquivo .pgpass do usuário "
                          "(pgpass.conf no Windows, que só o dono lê) e tire-a da conexão.")
        .arg(QDir::toNativeSeparators(setting.origin));
}

DatabaseSetting databaseSetting(const QString& folder) {
    return resolveDatabaseSetting(folder, qEnvironmentVariable(kDatabaseVariable));
}

QString maskPassword(const QString& connection) {
    QString masked = connection;
    const QList<PasswordSpan> spans = passwords(connection);
    // From the last, so the earlier positions stay right.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        masked.replace(it->valueFrom, it->valueTo - it->valueFrom, kMask);
    return masked;
}

SplitConnection splitPassword(const QString& connection) {
    SplitConnection split{connection, {}};
    const QList<PasswordSpan> spans = passwords(connection);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        split.connection.remove(it->settingFrom, it->settingTo - it->settingFrom);
        if (split.password.isEmpty())
            split.password = it->value; // libpq takes the last one given
    }
    if (isUri(split.connection)) {
        // A parameter removed may leave "?&", "&&" or a trailing '?' or '&'.
        split.connection.replace(QLatin1String("?&"), QLatin1String("?"));
        while (split.connection.contains(QLatin1String("&&")))
            split.connection.replace(QLatin1String("&&"), QLatin1String("&"));
        while (split.connection.endsWith(u'&') || split.connection.endsWith(u'?'))
            split.connection.chop(1);
    } else {
        split.connection = split.connection.trimmed(); // libpq takes blanks left inside
    }
    return split;
}

QString hidePassword(const QString& text, const QString& connection) {
    QString hidden = text;
    for (const PasswordSpan& s : passwords(connection)) {
        if (!s.value.isEmpty())
            hidden.replace(s.value, kMask);
        const QString raw = connection.mid(s.valueFrom, s.valueTo - s.valueFrom);
        if (!raw.isEmpty())
            hidden.replace(raw, kMask);
    }
    return hidden;
}

} // namespace orvela
