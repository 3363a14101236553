#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "backup/core/daily_backup.h"
#include "backup/core/manual_file.h"
#include "backup/ui/backup_notice.h"
#include "data/core/database.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST(BackupNotice, AFailedBackupIsShownWithoutStoppingTheUser) {
    QTemporaryDir dir;
    const QString db = dir.filePath("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    QFile blocker(dir.filePath("Backup")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QWidget window;
    DailyBackup* backup = startDailyBackup(&window, db, QDate(2026, 12, 7));
    QSignalSpy done(backup, &DailyBackup::finished);
    ASSERT_TRUE(done.wait(10000));
    auto* box = window.findChild<QMessageBox*>("BackupFailedBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(box->text().contains("Backup")) << box->text().toStdString();
    box->close();
}

TEST(BackupNotice, AGoodBackupSaysNothing) {
    QTemporaryDir dir;
    const QString db = dir.filePath("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    QWidget window;
    DailyBackup* backup = startDailyBackup(&window, db, QDate(2026, 12, 7));
    QSignalSpy done(backup, &DailyBackup::finished);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(window.findChild<QMessageBox*>("BackupFailedBox"), nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath("Backup/ORVELA-2026-12-07.mdb")));
}

TEST(BackupNotice, HelpWritesTheBundledManualOnceAndOpensIt) {
    QTemporaryDir dir, bundle;
    const QString bundled = bundle.filePath("manual.pdf");
    {
        QFile f(bundled);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 bundled");
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    UrlSink sink;
    QDesktopServices::setUrlHandler("file", &sink, "open");
    const QString manual = dir.filePath(QLatin1String(kManualFileName));

    openManual(bundled);
    QFile written(manual);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "%PDF-1.4 bundled");
    written.close();

    // The user's own manual stays as it is.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("manual da empresa");
    written.close();
    openManual(bundled);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "manual da empresa");
    written.close();
    // With no bundled copy the path is still asked for, as before.
    QFile::remove(manual);
    openManual(bundle.filePath("missing.pdf"));
    QDesktopServices::unsetUrlHandler("file");
    QDir::setCurrent(previous);

    ASSERT_EQ(sink.urls.size(), 3);
    for (const QUrl& url : sink.urls)
        EXPECT_EQ(url, QUrl::fromLocalFile(manual));
    EXPECT_FALSE(QFile::exists(manual));
}

TEST(BackupNotice, ADamagedFileAtStartNamesTheNewestBackup) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString db = dir.filePath("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 5)).outcome, BackupResult::Outcome::Made);
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 6)).outcome, BackupResult::Outcome::Made);
    QByteArray damaged;
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(100));
        f.write(QByteArray(f.size() - 100, '\x5a'));
        f.seek(0);
        damaged = f.readAll();
    }

    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    EXPECT_EQ(createMainWindow(), nullptr);
    QDir::setCurrent(previous);
    EXPECT_TRUE(shown.contains("danificado")) << shown.toStdString();
    EXPECT_TRUE(
        shown.contains(QDir::toNativeSeparators(dir.filePath("Backup/ORVELA-2026-12-06.mdb"))))
        << shown.toStdString();
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), damaged) << "nothing is written to the damaged file";
}

#include "test_backup_notice.moc"

TEST(BackupNotice, DamageFoundByTheDaysCopyIsShownAsDamageAndStopsTheWriting) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path()); // the damaged box names the working folder's file
    const QString db = dir.filePath("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    QFile(db).resize(8192); // cut short
    QString told, shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            shown = box->text(), box->reject();
    });
    answer.start(20);
    QWidget window;
    QSignalSpy done(
        startDailyBackup(&window, db, QDate(2026, 12, 7), [&](const QString& why) { told = why; }),
        &DailyBackup::finished);
    EXPECT_TRUE(done.wait(10000));
    QDir::setCurrent(previous);
    EXPECT_FALSE(told.isEmpty());
    EXPECT_TRUE(shown.contains("está danificado")) << shown.toStdString();
}
