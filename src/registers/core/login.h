#pragma once

#include <QString>
#include <QStringList>

namespace orvela {

inline const QString kWrongUserMessage =
    QStringLiteral("Usuário Incorreto! O sistema será finalizado.");
inline const QString kWrongPasswordMessage =
    QStringLiteral("Senha Incorreta! O sistema será finalizado.");

/// Whether the program asks for a login: only when a user name is registered.
inline bool loginRequired(const QString& registeredUser) {
    return !registeredUser.isEmpty();
}

/// The messages a login answer earns, in the order they are shown: the user
/// name and then the password, each compared exactly (every character, with
/// case, nothing trimmed). Empty when both match; any message ends the
/// program.
QStringList loginFailures(const QString& registeredUser, const QString& registeredPassword,
                          const QString& typedUser, const QString& typedPassword);

} // namespace orvela
