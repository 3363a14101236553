#pragma once

// Message boxes in page tests: a modal box under the offscreen platform
// waits for an answer, so a test reads and answers it from a timer.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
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

/// Answers every message box that opens while it lives with the next of
/// `answers` (the last one again once they run out), reading its text.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QList<QMessageBox::StandardButton> answers)
        : m_answers(std::move(answers)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.append(box->text());
            const auto answer = m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.value(0);
            defaults.append(box->defaultButton() ? box->standardButton(box->defaultButton())
                                                 : QMessageBox::NoButton);
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->reject();
        });
        m_timer.start();
    }
    QStringList texts;
    /// The default button of each box read.
    QList<QMessageBox::StandardButton> defaults;

private:
    QList<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

} // namespace orvela::test
