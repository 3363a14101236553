#pragma once

#include "data/core/regional.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orvela {

/// Fixed names of the two output files, written in the directory the
/// program is given (its working directory).
inline constexpr auto kHtmlReportFileName = "REL_HTML.HTML";
/// The first line of every HTML report: the file's character set.
inline constexpr auto kHtmlCharsetLine =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
inline constexpr auto kCsvExportFileName = "REL_EXCEL.CSV";

/// `directory` joined with `fileName`.
QString reportPath(const QString& directory, const QString& fileName);

enum class CellAlign { Left, Center, Right };

/// The ordered lines of one report or export document, with the building
/// blocks of both formats. Lines are kept exactly as appended: in memory, or
/// written on to a file as they come when the list is made for a path, so a
/// long report takes no more memory than a short one.
class LineList {
public:
    LineList();
    /// Streams the lines to `path` through a temporary file beside it, which
    /// replaces the old file only at commit(); without a commit (an error
    /// while building) the old file stays as it was. Throws Error
    /// "Cannot create file "%s". %s".
    explicit LineList(const QString& path);
    LineList(LineList&&) noexcept;
    LineList& operator=(LineList&&) noexcept;
    ~LineList();

    void append(const QString& line);
    /// The lines held; none when streaming.
    const QStringList& lines() const { return m_lines; }
    bool isEmpty() const { return m_count == 0; }
    /// Streaming: writes what is left and puts the file in place. Throws as
    /// the constructor does.
    void commit();

    // ---- HTML report --------------------------------------------------------

    /// Title block: the eight lines before the table.
    void htmlTitle(const QString& title);
    /// The table start and its font line.
    void htmlTableStart();
    /// `extraCellEnds` repeats the last cell's closing line that many times.
    void htmlHeaderRow(const QStringList& titles, int extraCellEnds = 0);
    void htmlRowStart();
    void htmlRowEnd();
    /// A data cell; the value comes from the data and is escaped.
    void htmlCell(CellAlign align, const QString& value);
    /// Total-row cells.
    void htmlEmptyCell(CellAlign align);
    void htmlTotalLabelCell();
    /// `blankBeforeBold` chooses between the two forms of the bold number cell.
    void htmlBoldNumberCell(const QString& number, bool blankBeforeBold);
    void htmlEnd();

    // ---- Semicolon-separated export ----------------------------------------

    struct CsvValue {
        QString text;
        bool isText = false; ///< a text column of the data, not a number or a date
    };
    /// The caption line, fixed texts joined by ";".
    void csvCaptions(const QStringList& captions);
    /// One record; values are quoted or guarded only where they need it.
    void csvRecord(const QList<CsvValue>& values);

private:
    class File;
    template <typename... Lines> void add(const Lines&... lines) { (append(lines), ...); }

    QStringList m_lines;
    qsizetype m_count = 0;
    std::unique_ptr<File> m_file;
};

/// A data value made safe as HTML text: "<", ">" and "&" become entities.
QString escapeHtml(const QString& value);
/// A data value made safe as one export field: a text that a spreadsheet
/// would read as a formula gets a leading apostrophe; a value holding ";",
/// a double quote or a line break is quoted with inner quotes doubled.
QString csvField(const QString& value, bool isText);

/// Reads a field's text as a number and writes it with "0.00" (2) or
/// "0.0000" (4); throws ConvertError for an empty or non-numeric text.
QString formatPattern(const QString& fieldText, int decimals, const Regional& regional);

/// Single-byte Windows-1252; a character it cannot hold becomes "?".
QByteArray encodeWindows1252(QStringView text);

/// Writes every line followed by CR LF to `path`, through a temporary file
/// beside it that replaces the old file only when complete. Throws Error
/// "Cannot create file "%s". %s" and leaves the old file as it was.
void saveLines(const QStringList& lines, const QString& path);

} // namespace orvela
