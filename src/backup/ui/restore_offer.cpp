#include "backup/ui/restore_offer.h"

#include "backup/core/daily_backup.h"
#include "backup/core/restore_backup.h"
#include "data/ui/error_box.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace orvela {

bool offerRestore(QWidget* parent, const QString& dbPath, const QString& message) {
    logError(message);
    const QString newest = newestBackup(dbPath);
    ModalGuard guard;
    QMessageBox box(QMessageBox::Warning, applicationCaption(), message, QMessageBox::NoButton,
                    parent ? parent->window() : nullptr);
    box.setObjectName(QStringLiteral("DamagedDatabaseBox"));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* restore = nullptr;
    if (!newest.isEmpty()) {
        restore = box.addButton(QStringLiteral("Restaurar cópia"), QMessageBox::AcceptRole);
        restore->setObjectName(QStringLiteral("RestoreBackupButton"));
    }
    QPushButton* close = box.addButton(QStringLiteral("Fechar"), QMessageBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    box.setDefaultButton(close);
    box.exec();
    if (!restore || box.clickedButton() != restore)
        return false;
    try {
        const RestoreResult done = restoreBackup(dbPath, newest);
        const QString text =
            QStringLiteral("A cópia \"%1\" foi colocada no lugar de \"%2\". O arquivo danificado "
                           "e os seus arquivos de diário foram guardados em \"%3\".")
                .arg(QDir::toNativeSeparators(done.backup), QDir::toNativeSeparators(dbPath),
                     QDir::toNativeSeparators(done.setAside));
        logError(text);
        showMessage(parent, text);
        return true;
    } catch (const Error& e) {
        showError(parent, e.message());
        return false;
    }
}

} // namespace orvela
