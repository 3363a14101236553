#pragma once

// What the window does while a call to the database server takes long: the
// server engine asks, about ten times a second once a call has waited a
// second, and the window may show a box that lets the user cancel.

#include <QString>
#include <chrono>

namespace orvela {

class ServerWait {
public:
    virtual ~ServerWait() = default;
    /// The call to `server` has waited `waited` so far; `holder` names the
    /// workstations whose work it waits for, when known. True asks to cancel.
    virtual bool stillWaiting(const QString& server, std::chrono::milliseconds waited,
                              const QString& holder) = 0;
    /// The call that was waited for has ended.
    virtual void finished() = 0;
};

/// The one the server engine asks; nullptr (the default) waits silently.
void setServerWait(ServerWait* wait);
ServerWait* serverWait();

} // namespace orvela
