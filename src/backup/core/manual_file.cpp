#include "backup/core/manual_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace orvela {

namespace {

/// Writes `content` as `target` unless a file of that name turns up
/// meanwhile; the temporary file is renamed, never copied over.
bool writeNew(const QByteArray& content, const QString& target) {
    QTemporaryFile temp(QFileInfo(target).absoluteDir().filePath(QStringLiteral(".manual-XXXXXX")));
    if (!temp.open() || temp.write(content) != content.size() || !temp.flush())
        return false;
    temp.close();
    // QFile::rename refuses to replace an existing file.
    if (!QFile::rename(temp.fileName(), target))
        return false;
    temp.setAutoRemove(false);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

} // namespace

QString ensureManual(const QString& dir, const QString& bundled) {
    const QString target = QDir(dir).absoluteFilePath(QLatin1String(kManualFileName));
    // exists() is false for a dangling link, which still must not be replaced.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return target;

    QFile source(bundled);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = source.readAll();
    if (content.isEmpty())
        return {};
    if (writeNew(content, target) || QFileInfo::exists(target))
        return target;

    // A folder that takes no file (read-only, full): show the manual anyway.
    const QString fallback = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .absoluteFilePath(QLatin1String(kManualFileName));
    if (QFileInfo::exists(fallback)) {
        QFile old(fallback);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
            return fallback;
        old.close();
        QFile::remove(fallback);
    }
    return writeNew(content, fallback) ? fallback : QString();
}

} // namespace orvela
