#pragma once

// The box a window shows while the database server keeps it waiting: what it
// waits for, for how long, and a Cancel button.

#include "data/core/server_wait.h"

#include <QPointer>

class QDialog;
class QLabel;

namespace orvela {

class ServerWaitBox : public ServerWait {
public:
    ServerWaitBox() = default;
    ~ServerWaitBox() override;
    ServerWaitBox(const ServerWaitBox&) = delete;
    ServerWaitBox& operator=(const ServerWaitBox&) = delete;

    bool stillWaiting(const QString& server, std::chrono::milliseconds waited,
                      const QString& holder) override;
    void finished() override;

private:
    QPointer<QDialog> m_dialog;
    QPointer<QLabel> m_text;
    bool m_cancel = false;
};

/// Makes the program's windows show a ServerWaitBox while the server keeps
/// them waiting; once, for the rest of the run.
void installServerWaitBox();

} // namespace orvela
