#include "widgets/ui/report_opener.h"

#include "data/core/errors.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace orvela {

QString reportDirectory() {
    return QDir::currentPath();
}

void openReportFile(const QString& path) {
    // Once a viewer has started, what it does is its own business.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(absolute)))
        throw Error(noViewerMessage(absolute));
}

QString noViewerMessage(const QString& path) {
    return QStringLiteral("Nenhum programa deste computador abriu o arquivo %1. Ele foi gravado; "
                          "abra-o com um navegador ou uma planilha (instale um, se preciso).")
        .arg(QDir::toNativeSeparators(path));
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace orvela
