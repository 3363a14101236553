#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace orvela {

/// Writes `text` to a command's output in the terminal's encoding, at once:
/// a line per invoice or per step shows as it happens.
inline void writeText(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace orvela
