#include "widgets/ui/report_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace orvela {

QString reportDirectory() {
    return QDir::currentPath();
}

void openReportFile(const QString& path) {
    // The outcome is not looked at: a file type with no application is the
    // desktop's business, as is the viewer once started.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace orvela
