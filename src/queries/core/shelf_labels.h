#pragma once

#include "data/core/regional.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <vector>

namespace orvela {

class DataSet;

/// The file the shelf labels are written to, in the working directory.
inline constexpr auto kShelfLabelsFileName = "ETIQUETAS.PDF";

enum class LabelSymbology { Ean13, Ean8, Code128 };

/// Whether `digits` (8 or 13 of them) end with the check digit of the rest.
bool hasValidEanCheckDigit(QStringView digits);

/// EAN-13 or EAN-8 for a code of 13 or 8 digits whose last digit checks;
/// Code 128 for anything else, so a code a scanner would misread as an EAN
/// never becomes one.
LabelSymbology labelSymbology(const QString& code);

/// "R$ 12,90", with the regional decimal separator; empty for no price.
QString labelPrice(const QVariant& price, const Regional& regional);

/// What one label shows.
struct ShelfLabel {
    QString code;
    QString description;
    QString price;
};

/// A4 sheet of 3 columns by 10 rows of 66.7 x 25.4 mm labels, centred.
struct LabelSheet {
    static constexpr double kPageWidthMm = 210.0;
    static constexpr double kPageHeightMm = 297.0;
    static constexpr int kColumns = 3;
    static constexpr int kRows = 10;
    static constexpr double kLabelWidthMm = 66.7;
    static constexpr double kLabelHeightMm = 25.4;
    static constexpr double kLeftMm = (kPageWidthMm - kColumns * kLabelWidthMm) / 2;
    static constexpr double kTopMm = (kPageHeightMm - kRows * kLabelHeightMm) / 2;
    static constexpr int kPerPage = kColumns * kRows;
};

/// One label for every row of a product result (columns CODPRO, DESPRO and
/// PREVEN by name), in its order. Throws Error when the result lacks them.
std::vector<ShelfLabel> shelfLabels(DataSet& result);

} // namespace orvela
