#pragma once

#include <QString>

namespace orvela {

/// The program's title: window caption, application name, every page's
/// banner and the caption of every message box. A leaf header: every ui
/// folder may include it.
inline const QString kApplicationTitle = QStringLiteral("ORVELA - Controle de Estoque");

} // namespace orvela
