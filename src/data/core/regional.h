#pragma once

#include <QChar>
#include <QString>

namespace orvela {

/// The user's regional settings that number and date texts follow.
struct Regional {
    QChar decimalSeparator = u',';
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");

    /// Brazilian Portuguese: comma and dd/MM/yyyy.
    static Regional brazilian() { return {}; }
    /// The system locale's settings; Brazilian Portuguese under "C"/POSIX.
    static Regional system();

    friend bool operator==(const Regional&, const Regional&) = default;
};

} // namespace orvela
