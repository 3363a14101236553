#include "data/core/errors.h"
#include "data/core/field_numbers.h"
#include "reports/core/line_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ReportWriter, EncodesWindows1252OneBytePerCharacter) {
    EXPECT_EQ(encodeWindows1252(u"Relatório ção ÃÉü"),
              QByteArray("Relat\xF3rio \xE7\xE3o \xC3\xC9\xFC"));
    EXPECT_EQ(encodeWindows1252(u"€ – “x” ™ Ÿ"), QByteArray("\x80 \x96 \x93x\x94 \x99 \x9F"));
    // Characters the code page lacks become one "?" each, a pair of
    // surrogates included; nothing else around them changes.
    EXPECT_EQ(encodeWindows1252(u"a中b😀c\u0081d\u0100"), QByteArray("a?b?c?d?"));
    EXPECT_EQ(encodeWindows1252(QStringView(u"x\xD800y")), QByteArray("x?y"));
}

TEST(ReportWriter, EscapesHtmlAndQuotesCsvValues) {
    EXPECT_EQ(escapeHtml(u"<script>alert('&')</script>"_s),
              u"&lt;script&gt;alert('&amp;')&lt;/script&gt;"_s);
    EXPECT_EQ(escapeHtml(u"Plain \"text\""_s), u"Plain \"text\""_s);

    EXPECT_EQ(csvField(u"plain"_s, true), u"plain"_s);
    EXPECT_EQ(csvField(u"a;b"_s, true), u"\"a;b\""_s);
    EXPECT_EQ(csvField(u"say \"hi\""_s, true), u"\"say \"\"hi\"\"\""_s);
    EXPECT_EQ(csvField(u"two\r\nlines"_s, true), u"\"two\r\nlines\""_s);
    // Formula-looking texts of the data are guarded; numbers never are.
    EXPECT_EQ(csvField(u"=SUM(A1)"_s, true), u"'=SUM(A1)"_s);
    EXPECT_EQ(csvField(u"+1"_s, true), u"'+1"_s);
    EXPECT_EQ(csvField(u"@x"_s, true), u"'@x"_s);
    EXPECT_EQ(csvField(u"-4"_s, false), u"-4"_s);
    EXPECT_EQ(csvField(u"=a;b"_s, true), u"\"'=a;b\""_s);
    EXPECT_EQ(csvField(QString(), true), QString());
}

TEST(ReportWriter, FormatsPatternsFromFieldText) {
    const Regional br = Regional::brazilian();
    EXPECT_EQ(formatPattern(u"12,5"_s, 4, br), u"12,5000"_s);
    EXPECT_EQ(formatPattern(u"17"_s, 2, br), u"17,00"_s);
    EXPECT_EQ(formatPattern(u"-4"_s, 2, br), u"-4,00"_s);
    EXPECT_EQ(formatPattern(u"2,675"_s, 2, br), u"2,68"_s);
    Regional dot;
    dot.decimalSeparator = u'.';
    EXPECT_EQ(formatPattern(u"1234.5"_s, 2, dot), u"1234.50"_s);
    try {
        formatPattern(QString(), 2, br);
        FAIL() << "an empty field must not format";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), u"'' is not a valid floating point value"_s);
    }
}

TEST(ReportWriter, BuildsHtmlBlocksLineByLine) {
    LineList doc;
    doc.htmlTitle(u"T"_s);
    doc.htmlTableStart();
    doc.htmlHeaderRow({u"A"_s}, 1);
    doc.htmlRowStart();
    doc.htmlCell(CellAlign::Center, u"a<b"_s);
    doc.htmlEmptyCell(CellAlign::Right);
    doc.htmlTotalLabelCell();
    doc.htmlBoldNumberCell(u"1,00"_s, true);
    doc.htmlBoldNumberCell(u"2,00"_s, false);
    doc.htmlRowEnd();
    doc.htmlEnd();
    const QStringList expected = {
        QLatin1String(kHtmlCharsetLine),
        u"<BR>"_s,
        u"<Font Size = 5>"_s,
        u"<B><U>"_s,
        u"T"_s,
        u"</B></U>"_s,
        u"</Font>"_s,
        u"<BR>"_s,
        u"<BR>"_s,
        u"<table border=0 cellspacing=0 cellpadding=0 >"_s,
        u"<Font Size = 2>"_s,
        u" <tr>"_s,
        u"   <td valign=top >"_s,
        u"   <B><U>A</U></B>"_s,
        u"&nbsp;"_s,
        u"   </td>"_s,
        u"   </td>"_s,
        u"</tr> "_s,
        u" <tr>"_s,
        u"   <td valign=top align=\"center\">"_s,
        u"a&lt;b"_s,
        u"&nbsp;"_s,
        u"&nbsp;"_s,
        u"   </td>"_s,
        u"   <td valign=top align=\"right\">"_s,
        u"&nbsp;"_s,
        u"&nbsp;"_s,
        u"   </td>"_s,
        u"   <td valign=top align=\"right\">"_s,
        u"<B>Valorização Total: </B>&nbsp;"_s,
        u"&nbsp;"_s,
        u"   </td>"_s,
        u"   <td valign=top align=\"right\"> <B>"_s,
        u"1,00"_s,
        u"</B>&nbsp;"_s,
        u"&nbsp;"_s,
        u"   </td>"_s,
        u"   <td valign=top align=\"right\"><B>"_s,
        u"2,00"_s,
        u"</B>&nbsp;"_s,
        u"&nbsp;"_s,
        u"   </td>"_s,
        u"</tr> "_s,
        u"</Font>"_s,
    };
    EXPECT_EQ(doc.lines(), expected);
}

TEST(ReportWriter, SavesEveryLineWithCrLfAndReplacesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"REL_HTML.HTML"_s);
    saveLines({u"primeira linha bem mais longa"_s, QString(), u" Preço "_s, u"fim"_s}, path);
    EXPECT_EQ(readAll(path),
              QByteArray("primeira linha bem mais longa\r\n\r\n Pre\xE7o \r\nfim\r\n"));

    saveLines({u"curta"_s}, path);
    EXPECT_EQ(readAll(path), QByteArray("curta\r\n"));

    saveLines({}, path);
    EXPECT_EQ(readAll(path), QByteArray());
    // Nothing but the file itself is left in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"REL_HTML.HTML"_s});
}

TEST(ReportWriter, FailureNamesTheFileAndLeavesWhatWasThere) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"nao_existe/REL_EXCEL.CSV"_s);
    try {
        saveLines({u"x"_s}, missing);
        FAIL() << "a file in a missing directory cannot be created";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(u"Cannot create file \""_s + missing + u"\". "_s))
            << e.what();
        EXPECT_GT(e.message().size(), missing.size() + 22) << "the reason is given";
    }
    EXPECT_FALSE(QFile::exists(missing));

    // A name taken by a directory cannot be replaced: it stays as it was.
    const QString taken = dir.filePath(u"REL_HTML.HTML"_s);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"REL_HTML.HTML"_s));
    writeBytes(taken + u"/inside"_s, "kept");
    EXPECT_THROW(saveLines({u"x"_s}, taken), Error);
    EXPECT_EQ(readAll(taken + u"/inside"_s), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(ReportWriter, StreamsLinesToTheFileAndReplacesItOnlyAtCommit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"REL_HTML.HTML"_s);
    writeBytes(path, "old");
    // Enough lines to pass through the buffer several times.
    QByteArray expected;
    {
        LineList doc(path);
        for (int i = 0; i < 100000; ++i) {
            doc.append(u"linha "_s + QString::number(i) + u" Preço"_s);
            expected += "linha " + QByteArray::number(i) + " Pre\xE7o\r\n";
        }
        EXPECT_TRUE(doc.lines().isEmpty()) << "nothing held in memory";
        EXPECT_FALSE(doc.isEmpty());
        EXPECT_EQ(readAll(path), QByteArray("old")) << "in place only when complete";
        // Destroyed without a commit, as when building throws.
    }
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"REL_HTML.HTML"_s});

    LineList doc(path);
    for (int i = 0; i < 100000; ++i)
        doc.append(u"linha "_s + QString::number(i) + u" Preço"_s);
    doc.commit();
    EXPECT_EQ(readAll(path), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"REL_HTML.HTML"_s});
}

// Bulk work reads numbers without their texts; the figures and report
// cells must be exactly those of the texts, at the edges too.
TEST(ReportWriter, NumbersWithoutTheirTextsGiveTheSameFigures) {
    const Regional br = Regional::brazilian();
    std::vector<double> values = {0.1 + 0.2,
                                  1.0 / 3,
                                  2.675,
                                  -2.675,
                                  0.5,
                                  1e15,
                                  1e15 - 1,
                                  123456789012345678.0,
                                  1e-5,
                                  9.9999999999999995e-6,
                                  1e20,
                                  -0.0,
                                  5e-324,
                                  -5e-324,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  0.99999999999999994,
                                  999999999999999.5};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-12, 18);
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::ldexp(mantissa(random), exponent(random) * 3));
    for (const double v : values) {
        const QString text = formatNumber(v, br);
        double rounded = 0;
        if (roundedAsText(v, &rounded)) {
            const double viaText = parseNumber(text, br);
            EXPECT_EQ(std::memcmp(&rounded, &viaText, sizeof rounded), 0) << text.toStdString();
        }
        EXPECT_EQ(formatFixed(v, 2, br), formatPattern(text, 2, br)) << text.toStdString();
        EXPECT_EQ(formatFixed(v, 4, br), formatPattern(text, 4, br)) << text.toStdString();
    }
}
