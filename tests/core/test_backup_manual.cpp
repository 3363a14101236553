#include "backup/core/manual_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

void write(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ManualFile, MissingManualIsWrittenFromTheBundledOneThenKept) {
    QTemporaryDir bundle, work;
    const QString bundled = bundle.filePath("manual.pdf");
    write(bundled, "%PDF-1.4 bundled");

    const QString path = ensureManual(work.path(), bundled);
    EXPECT_EQ(path, QDir(work.path()).filePath("ORVELA - Manual do Sistema.pdf"));
    EXPECT_EQ(read(path), "%PDF-1.4 bundled");
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"ORVELA - Manual do Sistema.pdf"})
        << "no temporary file may stay";

    // A newer bundled manual does not replace one already there.
    write(bundled, "%PDF-1.4 newer");
    EXPECT_EQ(ensureManual(work.path(), bundled), path);
    EXPECT_EQ(read(path), "%PDF-1.4 bundled");
}

TEST(ManualFile, TheUsersOwnFileIsNeverOverwritten) {
    QTemporaryDir bundle, work;
    const QString bundled = bundle.filePath("manual.pdf");
    write(bundled, "%PDF-1.4 bundled");
    const QString mine = QDir(work.path()).filePath("ORVELA - Manual do Sistema.pdf");
    write(mine, "manual da empresa, revisado");
    EXPECT_EQ(ensureManual(work.path(), bundled), mine);
    EXPECT_EQ(read(mine), "manual da empresa, revisado");

    // Even an empty file or a link to nowhere is the user's.
    write(mine, "");
    EXPECT_EQ(ensureManual(work.path(), bundled), mine);
    EXPECT_EQ(read(mine), "");
    QFile::remove(mine);
    ASSERT_TRUE(QFile::link(work.filePath("nowhere.pdf"), mine));
    EXPECT_EQ(ensureManual(work.path(), bundled), mine);
    EXPECT_TRUE(QFileInfo(mine).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(work.filePath("nowhere.pdf")));
}

TEST(ManualFile, NoBundledManualGivesNothingToOpen) {
    QTemporaryDir work;
    EXPECT_TRUE(ensureManual(work.path(), work.filePath("missing.pdf")).isEmpty());
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ManualFile, AFolderThatTakesNoFileStillShowsTheManual) {
    QTemporaryDir bundle, work;
    const QString bundled = bundle.filePath("manual.pdf");
    write(bundled, "%PDF-1.4 bundled");
    const QString gone = work.filePath("gone"); // a folder that does not exist
    const QString path = ensureManual(gone, bundled);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(path.startsWith(gone));
    EXPECT_EQ(read(path), "%PDF-1.4 bundled");
    QFile::remove(path);
}
