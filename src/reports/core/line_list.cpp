#include "reports/core/line_list.h"

#include "data/core/errors.h"
#include "data/core/value_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringView>

#include <algorithm>
#include <cerrno>

namespace orvela {

namespace {

const QString kNbsp = QStringLiteral("&nbsp;");
const QString kCellEnd = QStringLiteral("   </td>");

QString cellStart(CellAlign align) {
    switch (align) {
    case CellAlign::Left:
        break;
    case CellAlign::Center:
        return QStringLiteral("   <td valign=top align=\"center\">");
    case CellAlign::Right:
        return QStringLiteral("   <td valign=top align=\"right\">");
    }
    return QStringLiteral("   <td valign=top >");
}

// Code points of bytes 0x80-0x9F; 0 where the code page defines none.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (kHighBlock[i] != 0 && kHighBlock[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

QString reportPath(const QString& directory, const QString& fileName) {
    return QDir(directory).filePath(fileName);
}

// ---- HTML report --------------------------------------------------------------

void LineList::htmlTitle(const QString& title) {
    // The file is Windows-1252: said first, so that no browser guesses.
    append(QLatin1String(kHtmlCharsetLine));
    add(QStringLiteral("<BR>"), QStringLiteral("<Font Size = 5>"), QStringLiteral("<B><U>"), title,
        QStringLiteral("</B></U>"), QStringLiteral("</Font>"), QStringLiteral("<BR>"),
        QStringLiteral("<BR>"));
}

void LineList::htmlTableStart() {
    add(QStringLiteral("<table border=0 cellspacing=0 cellpadding=0 >"),
        QStringLiteral("<Font Size = 2>"));
}

void LineList::htmlHeaderRow(const QStringList& titles, int extraCellEnds) {
    htmlRowStart();
    for (const QString& title : titles) {
        add(cellStart(CellAlign::Left),
            QStringLiteral("   <B><U>") + title + QStringLiteral("</U></B>"), kNbsp, kCellEnd);
    }
    for (int i = 0; i < extraCellEnds; ++i)
        add(kCellEnd);
    htmlRowEnd();
}

void LineList::htmlRowStart() {
    add(QStringLiteral(" <tr>"));
}

void LineList::htmlRowEnd() {
    add(QStringLiteral("</tr> "));
}

void LineList::htmlCell(CellAlign align, const QString& value) {
    add(cellStart(align), escapeHtml(value), kNbsp, kNbsp, kCellEnd);
}

void LineList::htmlEmptyCell(CellAlign align) {
    add(cellStart(align), kNbsp, kNbsp, kCellEnd);
}

void LineList::htmlTotalLabelCell() {
    add(cellStart(CellAlign::Right), QStringLiteral("<B>Valorização Total: </B>&nbsp;"), kNbsp,
        kCellEnd);
}

void LineList::htmlBoldNumberCell(const QString& number, bool blankBeforeBold) {
    add(blankBeforeBold ? QStringLiteral("   <td valign=top align=\"right\"> <B>")
                        : QStringLiteral("   <td valign=top align=\"right\"><B>"),
        number, QStringLiteral("</B>&nbsp;"), kNbsp, kCellEnd);
}

void LineList::htmlEnd() {
    add(QStringLiteral("</Font>"));
}

// ---- Semicolon-separated export --------------------------------------------------

void LineList::csvCaptions(const QStringList& captions) {
    add(captions.join(u';'));
}

void LineList::csvRecord(const QList<CsvValue>& values) {
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += u';';
        line += csvField(values[i].text, values[i].isText);
    }
    add(line);
}

// ---- Values -------------------------------------------------------------------------

QString escapeHtml(const QString& value) {
    const auto special = [](QChar c) { return c == u'<' || c == u'>' || c == u'&'; };
    if (std::none_of(value.begin(), value.end(), special))
        return value;
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c == u'&')
            out += QLatin1String("&amp;");
        else
            out += c;
    }
    return out;
}

namespace {

bool startsFormula(QChar c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

/// A number as this program writes one: "-12,5", "7", "1,5E20". A spreadsheet
/// reads it as a number, never as a formula.
bool isPlainNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 0x80)
            ++i;
        return i > from;
    };
    if (i < n && text[i] == u'-')
        ++i;
    if (!digits())
        return false;
    if (i < n && (text[i] == u',' || text[i] == u'.')) {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

/// Whether a spreadsheet could take the value as a formula: it begins with
/// "=", "+", "-" or "@", also after blanks, tabs or line breaks, which
/// spreadsheets skip. In a number column only a true number is let through,
/// since any text may have been stored there by another program.
bool looksLikeFormula(const QString& value, bool isText) {
    qsizetype i = 0;
    while (i < value.size() &&
           (value[i] == u' ' || value[i] == u'\t' || value[i] == u'\r' || value[i] == u'\n'))
        ++i;
    if (i == value.size() || !startsFormula(value[i]))
        return false;
    return i > 0 || isText || !isPlainNumber(value);
}

} // namespace

QString csvField(const QString& value, bool isText) {
    QString out = value;
    if (looksLikeFormula(value, isText))
        out.prepend(u'\'');
    const bool needsQuotes =
        out.contains(u';') || out.contains(u'"') || out.contains(u'\n') || out.contains(u'\r');
    if (needsQuotes) {
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

QString formatPattern(const QString& fieldText, int decimals, const Regional& regional) {
    return formatFixed(parseNumber(fieldText, regional), decimals, regional);
}

namespace {

// Encodes `text` at `out`, which has room for text.size() bytes; returns
// the end of what it wrote (a surrogate pair takes one byte).
char* encodeInto(QStringView text, char* out) {
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            *out++ = '?';
            ++i;
        } else {
            *out++ = windows1252Byte(c);
        }
    }
    return out;
}

} // namespace

QByteArray encodeWindows1252(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    out.truncate(encodeInto(text, out.data()) - out.data());
    return out;
}

// ---- Writing the file -------------------------------------------------------------------

/// Lines encoded into a buffer that goes to the temporary file whenever it
/// fills, so only the buffer stays in memory.
class LineList::File {
public:
    explicit File(const QString& path)
        : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
        m_buffer.reserve(kFlushAt + 4096);
    }
    void put(QStringView line) {
        const qsizetype used = m_buffer.size();
        m_buffer.resize(used + line.size() + 2);
        char* out = encodeInto(line, m_buffer.data() + used);
        *out++ = '\r';
        *out++ = '\n';
        m_buffer.truncate(out - m_buffer.data());
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void commit() {
        flush();
        if (!m_file.commit())
            fail();
    }

private:
    static constexpr qsizetype kFlushAt = 256 * 1024;

    void flush() {
        if (m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_buffer.clear();
    }
    [[noreturn]] void fail() {
        const int code = errno;
        // The file's own account says "Unknown error" when its disk is full.
        const QString folder = QFileInfo(m_file.fileName()).absolutePath();
        const QStorageInfo disk(folder);
        const bool full = code == ENOSPC || code == EDQUOT ||
                          (disk.isValid() && disk.bytesAvailable() == 0 &&
                           m_file.error() == QFileDevice::WriteError);
        QString reason = m_file.errorString();
        if (full)
            reason = QStringLiteral("Disco cheio: não há espaço na pasta \"%1\".")
                         .arg(QDir::toNativeSeparators(folder));
        else if ((reason.isEmpty() || reason == QLatin1String("Unknown error")) && code != 0)
            reason = qt_error_string(code);
        throw Error(QStringLiteral("Cannot create file \"") +
                        QFileInfo(m_file.fileName()).filePath() + QStringLiteral("\". ") + reason,
                    full ? ErrorKind::Full : ErrorKind::General);
    }

    QSaveFile m_file; // discards the temporary file unless committed
    QByteArray m_buffer;
};

LineList::LineList() = default;

LineList::LineList(const QString& path)
    : m_file(std::make_unique<File>(path)) {}

LineList::LineList(LineList&&) noexcept = default;
LineList& LineList::operator=(LineList&&) noexcept = default;
LineList::~LineList() = default;

void LineList::append(const QString& line) {
    ++m_count;
    if (m_file)
        m_file->put(line);
    else
        m_lines.append(line);
}

void LineList::commit() {
    if (m_file)
        m_file->commit();
}

void saveLines(const QStringList& lines, const QString& path) {
    LineList file(path);
    for (const QString& line : lines)
        file.append(line);
    file.commit();
}

} // namespace orvela
