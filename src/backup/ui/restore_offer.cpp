#include "backup/ui/restore_offer.h"

#include "backup/core/daily_backup.h"
#include "backup/core/restore_backup.h"
#include "data/common/error_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace orvela {

namespace {

QString movements(qint64 n) {
    const QString number = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
    return n == 1 ? QStringLiteral("1 movimento") : number + QStringLiteral(" movimentos");
}

/// Removes the recovered file when the offer ends, used or not.
struct RemovedAtEnd {
    QString path;
    ~RemovedAtEnd() { QFile::remove(path); }
};

} // namespace

bool offerRestore(QWidget* parent, const QString& dbPath, const QString& message) {
    logError(message);
    const BackupCopy newest = newestSoundBackup(dbPath);
    // What SQLite can still read of the damaged file with its -wal may hold
    // posts made after the day's copy: offered first when it reads whole.
    const RemovedAtEnd recovered{dbPath + QStringLiteral(".recuperado")};
    const qint64 recoveredCount = recoverDamaged(dbPath, recovered.path);
    QString text = message;
    if (recoveredCount >= 0) {
        const QString name = QFileInfo(dbPath).fileName();
        text += QStringLiteral("\n\nLido como está, com o seu \"%1-wal\", o arquivo danificado "
                               "ainda passa na verificação completa e tem %2")
                    .arg(name, movements(recoveredCount));
        if (!newest.path.isEmpty())
            text += QStringLiteral("; a cópia \"%1\", de %2, tem %3")
                        .arg(QDir::toNativeSeparators(newest.path),
                             newest.day.toString(QStringLiteral("dd/MM/yyyy")),
                             movements(std::max<qint64>(movementCount(newest.path), 0)));
        text += QStringLiteral(". \"Usar arquivo recuperado\" continua com ele; o arquivo "
                               "danificado é guardado do mesmo modo.");
    }
    ModalGuard guard;
    QMessageBox box(QMessageBox::Warning, applicationCaption(), text, QMessageBox::NoButton,
                    parent ? parent->window() : nullptr);
    box.setObjectName(QStringLiteral("DamagedDatabaseBox"));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* keep = nullptr;
    if (recoveredCount >= 0) {
        keep = box.addButton(QStringLiteral("Usar arquivo recuperado"), QMessageBox::AcceptRole);
        keep->setObjectName(QStringLiteral("KeepRecoveredButton"));
    }
    QPushButton* restore = nullptr;
    if (!newest.path.isEmpty()) {
        restore = box.addButton(QStringLiteral("Restaurar cópia"), QMessageBox::AcceptRole);
        restore->setObjectName(QStringLiteral("RestoreBackupButton"));
    }
    QPushButton* close = box.addButton(QStringLiteral("Fechar"), QMessageBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    box.setDefaultButton(close);
    box.exec();
    const bool keeping = keep && box.clickedButton() == keep;
    if (!keeping && (!restore || box.clickedButton() != restore))
        return false;
    try {
        const RestoreResult done = restoreBackup(dbPath, keeping ? recovered.path : newest.path);
        const QString what = keeping ? QStringLiteral("O arquivo recuperado (%1) foi colocado")
                                           .arg(movements(recoveredCount))
                                     : QStringLiteral("A cópia \"%1\" foi colocada")
                                           .arg(QDir::toNativeSeparators(done.backup));
        const QString said = QStringLiteral("%1 no lugar de \"%2\". O arquivo danificado e os seus "
                                            "arquivos de diário foram guardados em \"%3\".")
                                 .arg(what, QDir::toNativeSeparators(dbPath),
                                      QDir::toNativeSeparators(done.setAside));
        logError(said);
        showMessage(parent, said);
        return true;
    } catch (const Error& e) {
        showError(parent, e.message());
        return false;
    }
}

} // namespace orvela
