#include "data/core/regional.h"

#include <QLocale>

namespace orvela {

Regional Regional::system() {
    const QLocale locale = QLocale::system();
    // A bare "C"/POSIX environment says nothing about the user; the program's
    // users are Brazilian, so fall back to their conventions.
    if (locale.language() == QLocale::C || locale.name() == QLatin1String("C"))
        return brazilian();

    Regional regional;
    const QString point = locale.decimalPoint();
    if (point.size() == 1)
        regional.decimalSeparator = point.at(0);
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.isEmpty())
        regional.shortDateFormat = format;
    return regional;
}

} // namespace orvela
