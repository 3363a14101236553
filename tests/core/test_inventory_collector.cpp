#include "inventory/core/collector_file.h"

#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

std::pair<std::string, std::string> split(const char* line) {
    const CollectorCount c = splitCollectorLine(QString::fromUtf8(line));
    return {c.code.toStdString(), c.quantity.toStdString()};
}

TEST(CollectorFile, SplitsAtTheFirstSemicolonAfterTheCode) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(split("123456;100"), P("123456", "100"));
    EXPECT_EQ(split("produto1;200"), P("produto1", "200"));
    EXPECT_EQ(split("a;b;c"), P("a", "bc"));
    EXPECT_EQ(split(";100;5"), P("100", "5"));
    EXPECT_EQ(split("sem separador"), P("", "sem separador"));
    EXPECT_EQ(split(";100"), P("", "100"));
    EXPECT_EQ(split(""), P("", ""));
    EXPECT_EQ(split(" 12 ; 3 "), P(" 12 ", " 3 ")); // nothing is trimmed
    EXPECT_EQ(split("12;"), P("12", ""));
}

TEST(CollectorFile, LinesEndAtCrLfOrCrLf) {
    EXPECT_EQ(collectorLines(u"a;1\r\nb;2\rc;3\nd;4"_s),
              QStringList({u"a;1"_s, u"b;2"_s, u"c;3"_s, u"d;4"_s}));
    // A final line end adds no line; an empty line in between stays.
    EXPECT_EQ(collectorLines(u"a;1\n\nb;2\r\n"_s), QStringList({u"a;1"_s, u""_s, u"b;2"_s}));
    // CR CR LF is an empty line between the two ends.
    EXPECT_EQ(collectorLines(u"a;1\r\r\nb;2"_s), QStringList({u"a;1"_s, u""_s, u"b;2"_s}));
    EXPECT_TRUE(collectorLines(QString()).isEmpty());
}

TEST(CollectorFile, NulEndsTheText) {
    const QByteArray bytes("a;1\nb;2\0c;3\n", 12);
    const QList<CollectorCount> counts = parseCollectorFile(bytes);
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[1], (CollectorCount{u"b"_s, u"2"_s}));
}

TEST(CollectorFile, DecodesUtf8OrElseWindows1252) {
    // "ação;1" from a collector that writes UTF-8, with and without a BOM.
    EXPECT_EQ(decodeCollectorText("a\xC3\xA7\xC3\xA3o;1"), u"ação;1"_s);
    EXPECT_EQ(decodeCollectorText("\xEF\xBB\xBF"
                                  "a\xC3\xA7\xC3\xA3o;1"),
              u"ação;1"_s);
    // The same from one that writes Windows-1252, with its own 0x80..0x9F.
    EXPECT_EQ(decodeCollectorText("a\xE7\xE3o;1"), u"ação;1"_s);
    EXPECT_EQ(decodeCollectorText("\x80\x93x\x94\x81;2"), u"€“x”\u0081;2"_s);
    // A file mostly valid UTF-8 with one stray Latin byte is read as 1252 whole.
    EXPECT_EQ(decodeCollectorText("\xC3\xA7;1\n\xE7;2"), u"Ã§;1\nç;2"_s);
}

} // namespace
