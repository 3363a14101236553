#include "data/common/error_box.h"

#include "data/common/in_doubt_note.h"

#include <QByteArray>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cstdio>

namespace orvela {

namespace {
int g_guardDepth = 0;
int g_errorCount = 0;

DamagedStoreHandler& damagedStoreHandler() {
    static DamagedStoreHandler handler;
    return handler;
}
} // namespace

void setDamagedStoreHandler(DamagedStoreHandler handler) {
    damagedStoreHandler() = std::move(handler);
}

ModalGuard::ModalGuard() {
    ++g_guardDepth;
}

ModalGuard::~ModalGuard() {
    --g_guardDepth;
}

bool ModalGuard::active() {
    return g_guardDepth > 0;
}

int errorCount() {
    return g_errorCount;
}

void logError(const QString& message) {
    const QByteArray line = (kApplicationTitle + QStringLiteral(": ") + message).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void showError(QWidget* parent, const QString& message) {
    logError(message);
    ModalGuard guard;
    ++g_errorCount;
    QMessageBox box(QMessageBox::Warning, applicationCaption(), message, QMessageBox::Ok,
                    parent ? parent->window() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showError(QWidget* parent, const Error& error) {
    if (error.kind() == ErrorKind::Damaged && damagedStoreHandler()) {
        ++g_errorCount;
        damagedStoreHandler()(parent, error.detail());
        return;
    }
    if (error.kind() == ErrorKind::InDoubt) {
        const QString note = inDoubtNote(parent);
        if (!note.isEmpty()) {
            showError(parent, error.message() + QStringLiteral("\n\n") + note);
            return;
        }
    }
    showError(parent, error.message());
}

void showMessage(QWidget* parent, const QString& message) {
    ModalGuard guard;
    QMessageBox box(QMessageBox::NoIcon, applicationCaption(), message, QMessageBox::Ok,
                    parent ? parent->window() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& question) {
    ModalGuard guard;
    QMessageBox box(QMessageBox::Question, applicationCaption(), question,
                    QMessageBox::Yes | QMessageBox::No, parent ? parent->window() : nullptr);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

SaveAnswer askSaveChanges(QWidget* parent, const QString& question) {
    ModalGuard guard;
    QMessageBox box(QMessageBox::Question, applicationCaption(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    parent ? parent->window() : nullptr);
    // S and N (also with Alt) answer from the keyboard; Esc cancels.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Save;
    case QMessageBox::No:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

} // namespace orvela
