#include "movements/core/movement_entry.h"

#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

TEST(MovementEntryTest, OnlyTheAllLowerCaseWordsTakeTheirCapital) {
    EXPECT_EQ(normalizedDirection(u"saída"_s), u"Saída"_s);
    EXPECT_EQ(normalizedDirection(u"entrada"_s), u"Entrada"_s);
    EXPECT_EQ(normalizedType(u"acerto"_s), u"Acerto"_s);
    EXPECT_EQ(normalizedType(u"movimento"_s), u"Movimento"_s);

    // Capitals, a missing accent, a longer word, blanks, the other box's word:
    // all stay as typed.
    for (const QString& kept :
         {u"SAÍDA"_s, u"saida"_s, u"Saída"_s, u"entradas"_s, u" entrada"_s, u"acerto"_s, u""_s})
        EXPECT_EQ(normalizedDirection(kept), kept) << kept.toStdString();
    for (const QString& kept : {u"ACERTO"_s, u"Acerto "_s, u"movimentos"_s, u"entrada"_s, u""_s})
        EXPECT_EQ(normalizedType(kept), kept) << kept.toStdString();
}

TEST(MovementEntryTest, AdjustmentValueIsEmptiedOnlyWhereThePostingValuesIt) {
    EXPECT_TRUE(resetsValue(u"Acerto"_s, true, u""_s));
    EXPECT_TRUE(resetsValue(u"Acerto"_s, false, u"0"_s));
    // A stored adjustment edited without asking for a new number keeps its value.
    EXPECT_FALSE(resetsValue(u"Acerto"_s, false, u"4"_s));
    EXPECT_FALSE(resetsValue(u"ACERTO"_s, true, u"0"_s));
    EXPECT_FALSE(resetsValue(u"Movimento"_s, true, u"0"_s));
}
