// Amounts of money in words.

#include "common/text/extenso.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {
using zp::test::u;
} // namespace

// Extenso spells an amount in Portuguese words with Euros and Centimos. It accepts a QVariant or a
// Currency, and the two routes must give identical text. The rows fix the exact spacing: zero has
// a leading blank, round thousands keep two blanks before Euros, and exact millions take "De
// Euros". Cents round to two places with halves away from zero, so 1.005 gains one cent while
// 999999999.994 drops to .99.
TEST(Extenso, WorkedAmounts) {
    struct {
        double amount;
        const char *words;
    } cases[] = {
        {0, " Zero Euros"},
        {0.01, "Um Centimo"},
        {0.10, "Dez Centimos"},
        {0.11, "Onze Centimos"},
        {0.50, "Cinquenta Centimos"},
        {1.00, "Um Euros"},
        {1.005, "Um Euros e Um Centimo"}, // a half rounds away from zero
        {21.50, "Vinte e Um Euros e Cinquenta Centimos"},
        {100, "Cem Euros"},
        {101, "Cento e Um Euros"},
        {150.75, "Cento e Cinquenta Euros e Setenta e Cinco Centimos"},
        {1000, "Mil  Euros"},
        {1100, "Mil e Cem Euros"},
        {1250, "Mil Duzentos e Cinquenta Euros"},
        {2001, "Dois Mil Um Euros"},
        {21000, "Vinte e Um Mil  Euros"},
        {1000000, "Um Milhão De Euros"},
        {2000000, "Dois Milhões De Euros"},
        {1000001.01, "Um Milhão Um Euros e Um Centimo"},
        {1001000, "Um Milhão Mil  Euros"},
        {1001001, "Um Milhão Mil Um Euros"},
        {1000100, "Um Milhão e Cem Euros"},
        {15000000, "Quinze Milhões De Euros"},
        {201001000, "Duzentos e Um Milhões Mil  Euros"},
        {999999999.99, "Novecentos e Noventa e Nove Milhões Novecentos e Noventa e Nove Mil Novecentos e Noventa "
                       "e Nove Euros e Noventa e Nove Centimos"},
        {999999999.994, "Novecentos e Noventa e Nove Milhões Novecentos e Noventa e Nove Mil Novecentos e Noventa "
                        "e Nove Euros e Noventa e Nove Centimos"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Tessun::Extenso(QVariant(c.amount)), u(c.words)) << c.amount;
        // This converts the same double through Currency::fromDouble, which must yield the same
        // words.
        EXPECT_EQ(Tessun::Extenso(Currency::fromDouble(c.amount)), u(c.words)) << c.amount;
    }
    EXPECT_EQ(Tessun::Extenso(QVariant(12)), u("Doze Euros"));
    // Numeric text held in the variant is read as a number.
    EXPECT_EQ(Tessun::Extenso(QVariant(u("21.5"))), u("Vinte e Um Euros e Cinquenta Centimos"));
    // The second argument is a currency code, yet the words still say Euros.
    EXPECT_EQ(Tessun::Extenso(QVariant(7), u("USD")), u("Sete Euros"));
}

// Negative amounts, amounts from 999999999.995 up (which round to a billion), non-numeric or
// partly numeric text, a null variant, a bool and NaN all give an empty string.
TEST(Extenso, OutOfRangeAndNonNumbersGiveNothing) {
    for (const QVariant &v : {QVariant(-0.01), QVariant(-5), QVariant(999999999.995), QVariant(1e9), QVariant(1e300),
                              QVariant(u("abc")), QVariant(u("12abc")), QVariant(), QVariant(true), QVariant(qQNaN())})
        EXPECT_EQ(Tessun::Extenso(v), QString()) << v.toString().toStdString();
    // The Currency extremes lie far outside the range that can be spelt, so they also give an
    // empty string.
    EXPECT_EQ(Tessun::Extenso(Currency::max()), QString());
    EXPECT_EQ(Tessun::Extenso(Currency::min()), QString());
}
