#pragma once

// Message boxes in page tests: a modal box under the offscreen platform
// waits for an answer, so a test reads and answers it from a timer.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace orvela::test {

/// Reads and accepts every message box that opens while it lives.
class MessageBoxReader {
public:
    MessageBoxReader() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                box->accept();
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace orvela::test
