#include "registers/core/login.h"

namespace orvela {

QStringList loginFailures(const QString& registeredUser, const QString& registeredPassword,
                          const QString& typedUser, const QString& typedPassword) {
    QStringList failures;
    // Both are checked whatever the first gives: a wrong user and a wrong
    // password earn both messages.
    if (typedUser != registeredUser)
        failures << kWrongUserMessage;
    if (typedPassword != registeredPassword)
        failures << kWrongPasswordMessage;
    return failures;
}

} // namespace orvela
