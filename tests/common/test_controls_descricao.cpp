// The text an option selector's list gives for its current key.

#include "common/controls/Descricao_Esel.h"
#include "common/controls/SelOpta.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {
using zp::test::u;
} // namespace

TEST(DescricaoEsel, TextOfTheSelectedKey) {
    SelOpta s;
    s.setLista(u("S:Sim;N:Não;"));
    struct {
        const char *key, *text;
    } cases[] = {{"N", "Não"}, {"S", "Sim"}, {"n", ""}, {"X", ""}};
    for (const auto &c : cases) {
        s.setChave(u(c.key));
        // An unknown key selects the first entry; compare on the list itself then.
        EXPECT_EQ(Gerex::textForKey(s.Lista(), u(c.key)), u(c.text)) << c.key;
    }
    s.setChave(u("N"));
    EXPECT_EQ(Gerex::Descricao_Esel(s), u("Não"));
    s.setChave(u("S"));
    EXPECT_EQ(Gerex::Descricao_Esel(s), u("Sim"));
    EXPECT_EQ(Gerex::Descricao_Esel(SelOpta()), QString());
}

TEST(DescricaoEsel, KeysMatchOnlyAtAnEntrysStart) {
    struct {
        const char *list, *key, *text;
    } cases[] = {
        {"H:Hora 9:30;9:Nove;", "9", "Nove"}, // not the "9:" inside the first text
        {"10:Dez;0:Zero;", "0", "Zero"},
        {"0001:Alfa;0002:Beta;", "0002", "Beta"}, // keys of any length
        {"A:b:c;", "A", "b"},                     // the text ends at the next ":"
        {"S:;N:Não;", "S", ""},
        {"S:Sim;N:Não", "N", "Não"}, // the last entry needs no ";"
        {"S:Sim;", "s", ""},         // case matters
        {"", "S", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Gerex::textForKey(u(c.list), u(c.key)), u(c.text)) << c.list << " " << c.key;

    SelOpta s;
    s.setLista(u("H:Hora 9:30;9:Nove;"));
    s.setChave(u("9"));
    EXPECT_EQ(Gerex::Descricao_Esel(s), u("Nove"));
}
