#pragma once

#include <QString>
#include <QStringList>

namespace orvela {

class DataSet;

/// The workbook export beside the semicolon-separated one.
inline constexpr auto kXlsxExportFileName = "REL_EXCEL.XLSX";

/// Writes the first `captions.size()` columns of `result`, from its first
/// record to its last (which stays current), as one sheet of an XLSX
/// workbook at `path`: the captions in bold on the first row, then each
/// record as its field types say: text (product codes included) as text,
/// numbers as numbers, dates as dates, empty fields as empty cells. The file
/// is replaced whole or not at all; a failure throws an Error naming it.
void writeWorkbook(DataSet& result, const QStringList& captions, const QString& path);

/// The product search's and the movement query's results as a workbook in
/// `directory`, with the captions of their semicolon-separated exports;
/// returns the path written.
QString writeProductSearchWorkbook(DataSet& result, const QString& directory);
QString writeMovementQueryWorkbook(DataSet& result, const QString& directory);

} // namespace orvela
