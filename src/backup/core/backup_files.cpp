#include "backup/core/backup_files.h"
#include "data/sqlite/sqlite_factory.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvela {

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void syncPath(const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

std::unique_ptr<Database> openForReading(const QString& path) {
    return openSqliteFileReadOnly(path, Regional::brazilian());
}

} // namespace orvela
