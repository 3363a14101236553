#include "backup/ui/backup_notice.h"

#include "backup/core/daily_backup.h"
#include "backup/core/manual_file.h"
#include "backup/ui/damaged_notice.h"
#include "widgets/ui/report_opener.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace orvela {

namespace {

DailyBackup* reportingBackup(QWidget* window, std::function<void(const QString&)> onDamaged = {}) {
    auto* backup = new DailyBackup(window);
    backup->setObjectName(QStringLiteral("DailyBackup"));
    QObject::connect(
        backup, &DailyBackup::finished, window, [window, onDamaged](const BackupResult& r) {
            if (r.outcome == BackupResult::Outcome::Damaged) {
                // The file failed its own check: damage, not a missed copy.
                if (onDamaged)
                    onDamaged(r.error);
                showDamagedDatabase(window, r.error);
                return;
            }
            const bool failed = r.outcome == BackupResult::Outcome::Failed;
            if (!failed && r.notice.isEmpty())
                return;
            const QString text =
                failed
                    ? QStringLiteral("A cópia de segurança do dia não foi feita: %1").arg(r.error)
                    : r.notice;
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            // Not modal: the user is at work and the copy is tried again at the
            // next start.
            auto* box =
                new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information,
                                QApplication::applicationName(), text, QMessageBox::Ok, window);
            box->setObjectName(failed ? QStringLiteral("BackupFailedBox")
                                      : QStringLiteral("BackupNoticeBox"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->show();
        });
    return backup;
}

} // namespace

DailyBackup* startDailyBackup(QWidget* window, const QString& dbPath, const QDate& today,
                              std::function<void(const QString&)> onDamaged) {
    DailyBackup* backup = reportingBackup(window, std::move(onDamaged));
    backup->start(dbPath, today);
    return backup;
}

DailyBackup* startServerBackup(QWidget* window, const QString& connection, const QString& folder,
                               const QDate& today) {
    DailyBackup* backup = reportingBackup(window);
    backup->startServer(connection, folder, today);
    return backup;
}

void openManual(const QString& bundled) {
    QString path = ensureManual(QDir::currentPath(), bundled);
    // Without a bundled copy the file is asked for all the same; a missing
    // manual is not reported.
    if (path.isEmpty())
        path = QDir::current().absoluteFilePath(QLatin1String(kManualFileName));
    openReportFile(path);
}

} // namespace orvela
