#include "data/ui/server_wait_box.h"

#include "data/common/error_box.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvela {

ServerWaitBox::~ServerWaitBox() {
    delete m_dialog;
}

bool ServerWaitBox::stillWaiting(const QString& server, std::chrono::milliseconds waited,
                                 const QString& holder) {
    if (!m_dialog) {
        m_dialog = new QDialog;
        m_dialog->setObjectName(QStringLiteral("ServerWaitBox"));
        m_dialog->setWindowTitle(applicationCaption());
        m_dialog->setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(m_dialog);
        m_text = new QLabel(m_dialog);
        m_text->setWordWrap(true);
        layout->addWidget(m_text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, m_dialog);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::rejected, m_dialog, [this] {
            m_cancel = true;
            m_text->setText(QStringLiteral("Cancelando..."));
        });
    }
    if (!m_dialog->isVisible()) {
        m_cancel = false;
        m_dialog->show();
    }
    if (!m_cancel) {
        QString text = QStringLiteral("Aguardando o servidor \"%1\" (%2 s)...")
                           .arg(server)
                           .arg(waited.count() / 1000);
        if (!holder.isEmpty())
            text += QStringLiteral("\nOs dados estão em uso pela estação \"%1\".").arg(holder);
        m_text->setText(text);
    }
    ModalGuard guard;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (m_dialog && !m_dialog->isVisible() && !m_cancel)
        m_cancel = true; // closed by the user
    return m_cancel;
}

void ServerWaitBox::finished() {
    if (m_dialog)
        m_dialog->hide();
    m_cancel = false;
}

void installServerWaitBox() {
    static ServerWaitBox* box = nullptr;
    if (box || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    box = new ServerWaitBox;
    setServerWait(box);
    // Widgets go before the application does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        setServerWait(nullptr);
        delete box;
        box = nullptr;
    });
}

} // namespace orvela
