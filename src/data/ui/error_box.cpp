#include "data/ui/error_box.h"

#include <QMessageBox>
#include <QWidget>

namespace orvela {

namespace {
int g_guardDepth = 0;
int g_errorCount = 0;
} // namespace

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

void showError(QWidget* parent, const QString& message) {
    ModalGuard guard;
    ++g_errorCount;
    QMessageBox box(QMessageBox::Warning, applicationCaption(), message, QMessageBox::Ok,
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

} // namespace orvela
