// Built only while the program has no server engine of its own: a setting
// that names a server is then refused in words the user can read.

#include "data/core/engine.h"
#include "data/core/errors.h"

namespace orvela::detail {

std::unique_ptr<Engine> createPostgresEngine(const QString&, const Regional&) {
    throw Error(QStringLiteral("Esta versão do programa não trabalha com servidores de banco de "
                               "dados."),
                ErrorKind::General,
                QStringLiteral("esta versão do programa não trabalha com servidores"));
}

} // namespace orvela::detail
