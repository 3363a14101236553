#include "data/core/server_wait.h"

namespace orvela {

namespace {
ServerWait* g_wait = nullptr;
} // namespace

void setServerWait(ServerWait* wait) {
    g_wait = wait;
}

ServerWait* serverWait() {
    return g_wait;
}

} // namespace orvela
