#pragma once

#include <QString>

namespace orvela {

/// The manual's file name in the working directory.
inline constexpr auto kManualFileName = "ORVELA - Manual do Sistema.pdf";
/// Where the program carries its own copy of the manual.
inline constexpr auto kBundledManual = ":/manual/ORVELA - Manual do Sistema.pdf";

/// Makes sure the manual is in `dir` and returns its path, ready to open.
/// A missing file is written there from `bundled`; a file already there,
/// whatever it holds, is the user's and is never replaced. When `dir` takes
/// no file, the bundled manual is written to the temporary folder instead.
/// Returns an empty text when there is no manual to show at all.
QString ensureManual(const QString& dir, const QString& bundled = QLatin1String(kBundledManual));

} // namespace orvela
