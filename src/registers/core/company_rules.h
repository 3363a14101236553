#pragma once

#include <QString>
#include <QStringList>

namespace orvela {

/// The 27 state codes of the company page's state box, in its order.
const QStringList& stateCodes();

/// A state as it is stored: in upper case, whatever was typed. Any text is
/// accepted, in the list or not.
QString normalizeStateCode(const QString& typed);

} // namespace orvela
