// The option selector: key:text lists, selection by key, its events, layout
// and stored design data.

#include "common/controls/SelOpta.h"
#include "errornumber.h"
#include "platform/error.h"
#include "platform/ui/twips.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::errorNumber;

namespace {

using zp::test::itemsOf;

// Index of the selected entry in the inner combo, or -1 when none is selected.
int currentOf(const SelOpta &s) { return s.findChild<QComboBox *>(QStringLiteral("Combo1"))->currentIndex(); }

// Each entry is key, ':', text, ';'; a tail with no ';' is dropped, as '3' and '2:Dois' show. The
// key ends at the first ':', the text keeps later colons and spaces. Setting a list selects its
// first entry, raises one SelClick and leaves Lista exactly as given.
TEST(SelOptaList, ParsesEntries) {
    struct Case {
        const char *list;
        QStringList items;
        QString firstKey;
    } cases[] = {
        {"1:Um;2:Dois;3", {"Um", "Dois"}, "1"},
        {"1:Um;2:Dois", {"Um"}, "1"},
        {"A:;", {""}, "A"},
        {":x;", {"x"}, ""},
        {"A:b:c;", {"b:c"}, "A"},
        {" k : t ;", {" t "}, " k "},
        {"0001:0001 - A;0002:0002 - B;", {"0001 - A", "0002 - B"}, "0001"},
    };
    for (const Case &c : cases) {
        SelOpta s;
        QSignalSpy clicks(&s, &SelOpta::SelClick);
        s.setLista(QString::fromUtf8(c.list));
        EXPECT_EQ(itemsOf(s), c.items) << c.list;
        EXPECT_EQ(currentOf(s), 0) << c.list;
        EXPECT_EQ(clicks.count(), 1) << c.list;
        EXPECT_EQ(s.Chave(), c.firstKey) << c.list;
        EXPECT_EQ(s.Lista(), QString::fromUtf8(c.list));
    }
}

// An empty list clears Lista but keeps the entries, the selection and the key, and raises no
// SelClick.
TEST(SelOptaList, EmptyListLeavesTheEntriesShown) {
    SelOpta s;
    s.setLista(QStringLiteral("1:Um;2:Dois;3:Três;"));
    s.setChave(QStringLiteral("2"));
    QSignalSpy clicks(&s, &SelOpta::SelClick);
    s.setLista(QString());
    EXPECT_EQ(s.Lista(), QString());
    EXPECT_EQ(itemsOf(s), QStringList({"Um", "Dois", "Três"}));
    EXPECT_EQ(s.Chave(), QStringLiteral("2"));
    EXPECT_EQ(clicks.count(), 0);
}

TEST(SelOptaList, MalformedListsFail) {
    {
        SelOpta s; // a text holding a ";" ends its entry there
        // The 'b;' has no ':', so parsing stops with InvalidProcedureCall after adding 'a', and no
        // entry is selected.
        EXPECT_EQ(errorNumber([&] { s.setLista(QStringLiteral("1:a;b;2:c;")); }), errors::InvalidProcedureCall);
        EXPECT_EQ(itemsOf(s), QStringList({"a"}));
        EXPECT_EQ(currentOf(s), -1);
        EXPECT_EQ(s.Chave(), QString());
    }
    {
        SelOpta s; // no ";" at all: no entries
        s.setLista(QStringLiteral("1:Um;"));
        // A list with no ';' fails with 380 and empties the combo; setChave then fails the same
        // way and Found stays false.
        EXPECT_EQ(errorNumber([&] { s.setLista(QStringLiteral("1:Um")); }), 380);
        EXPECT_TRUE(itemsOf(s).isEmpty());
        EXPECT_EQ(currentOf(s), -1);
        EXPECT_EQ(errorNumber([&] { s.setChave(QStringLiteral("1")); }), 380);
        EXPECT_FALSE(s.Found());
    }
    {
        SelOpta s; // too long: the text is kept, the entries are not touched
        s.setLista(QStringLiteral("1:Um;"));
        // 8200 copies of the four-character entry make 32800 characters.
        const QString huge = QStringLiteral("k:t;").repeated(8200);
        EXPECT_EQ(errorNumber([&] { s.setLista(huge); }), errors::Overflow);
        EXPECT_EQ(s.Lista(), huge);
        EXPECT_EQ(itemsOf(s), QStringList({"Um"}));
    }
}

TEST(SelOptaChave, SelectsByKeyIgnoringCase) {
    SelOpta s;
    // With no list yet, setChave fails with SubscriptOutOfRange.
    EXPECT_EQ(errorNumber([&] { s.setChave(QStringLiteral("1")); }), errors::SubscriptOutOfRange);
    EXPECT_FALSE(s.Found());
    EXPECT_EQ(s.Chave(), QString());
    s.setLista(QStringLiteral("x:Primeiro;A:Alfa;ção:Acção;A:Outra;"));
    QSignalSpy clicks(&s, &SelOpta::SelClick);
    struct Case {
        const char *key;
        int item;
        bool found;
    } cases[] = {
        {"a", 1, true}, {"ÇÃO", 2, true}, {"nada", 0, false}, {"A", 1, true}, {"", 0, false},
    };
    // Matching ignores case, accented letters included; of the two entries keyed A the first, item
    // 1, wins; an unknown or empty key selects item 0 with Found false. Every setChave raises
    // SelClick, found or not, giving five.
    for (const Case &c : cases) {
        s.setChave(QString::fromUtf8(c.key));
        EXPECT_EQ(currentOf(s), c.item) << c.key;
        EXPECT_EQ(s.Found(), c.found) << c.key;
    }
    EXPECT_EQ(clicks.count(), 5);
    s.setChave(QStringLiteral("A"));
    EXPECT_EQ(s.Chave(), QStringLiteral("A"));
}

class SelOptaOnWindow : public ::testing::Test {
protected:
    // The list is loaded before showing, and focus given to the SelOpta must end on its combo,
    // which the key tests below type into.
    void SetUp() override {
        s = new SelOpta(&window);
        s->setObjectName(QStringLiteral("eselEntidadesAutorizadas"));
        s->setLista(QStringLiteral("0001:0001 - Alfa;0002:0002 - Beta;0003:0003 - Delta;"));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        s->setFocus();
        combo = s->findChild<QComboBox *>(QStringLiteral("Combo1"));
        ASSERT_TRUE(combo->hasFocus());
    }
    QWidget window;
    SelOpta *s = nullptr;
    QComboBox *combo = nullptr;
};

TEST_F(SelOptaOnWindow, UserPickRaisesSelClick) {
    QSignalSpy clicks(s, &SelOpta::SelClick);
    // Down in the focused combo moves from the first to the second entry, raising one SelClick.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(s->Chave(), QStringLiteral("0002"));
}

TEST_F(SelOptaOnWindow, KeyPressLetsTheHostChangeOrDropACharacter) {
    std::vector<int> seen;
    int replaceWith = -1;
    QObject::connect(s, &SelOpta::KeyPress, s, [&](int &KeyAscii) {
        seen.push_back(KeyAscii);
        if (replaceWith >= 0)
            KeyAscii = replaceWith;
    });
    // Replacing the character with 0 drops it, so the typed '0' does not move the selection off
    // 0001.
    replaceWith = 0;
    QTest::keyClicks(combo, QStringLiteral("0"));
    EXPECT_EQ(seen, std::vector<int>{'0'});
    EXPECT_EQ(s->Chave(), QStringLiteral("0001"));
    EXPECT_TRUE(s->Enabled());
    // Without the host's change, typing moves the drop-down as it does.
    replaceWith = -1;
    s->setLista(QStringLiteral("a:Alfa;b:Beta;d:Delta;"));
    QTest::keyClicks(combo, QStringLiteral("d"));
    EXPECT_EQ(s->Chave(), QStringLiteral("d"));
    // The key is reset to 'a' from code; then the host turns the typed 'x' into 'b', and the combo
    // selects b.
    s->setChave(QStringLiteral("a"));
    replaceWith = 'b';
    QTest::qWait(1100); // a fresh keyboard search
    QTest::keyClicks(combo, QStringLiteral("x"));
    EXPECT_EQ(s->Chave(), QStringLiteral("b"));
}

TEST_F(SelOptaOnWindow, LayoutKeepsTheDropDownsHeightAndFullWidth) {
    // The asked height of 100 twips is overridden by the combo's sizeHint height, which also
    // follows a larger font; the combo fills the width, and disabling the SelOpta disables the
    // combo.
    s->resize(200, zp::ui::twipsToPixelsY(100, s));
    EXPECT_EQ(s->height(), combo->sizeHint().height());
    EXPECT_EQ(combo->geometry(), QRect(0, 0, 200, combo->sizeHint().height()));
    QFont big = s->Fonte();
    big.setPointSizeF(big.pointSizeF() * 2.5);
    s->setFonte(big);
    EXPECT_EQ(s->height(), combo->sizeHint().height());
    s->setEnabled(false);
    EXPECT_FALSE(combo->isEnabled());
}

TEST(SelOptaDesign, StoredPropertiesRoundTrip) {
    SelOpta fresh;
    PropertyBag defaults;
    // Defaults write only Fonte; a list, a changed font and disabling write Lista, Fonte and
    // Enabled in that order.
    fresh.WriteProperties(defaults);
    EXPECT_EQ(defaults.names(), QStringList{QStringLiteral("Fonte")});

    SelOpta designed;
    designed.setLista(QStringLiteral("1:Um;2:Dois;"));
    designed.setEnabled(false);
    QFont bold = designed.Fonte();
    bold.setBold(true);
    designed.setFonte(bold);
    PropertyBag bag;
    designed.WriteProperties(bag);
    EXPECT_EQ(bag.names(), QStringList({"Lista", "Fonte", "Enabled"}));

    // Stored forms hold the names in lower case.
    PropertyBag lower;
    for (const QString &name : bag.names())
        lower.WriteProperty(name.toLower(), bag.ReadProperty(name));
    SelOpta loaded;
    QSignalSpy clicks(&loaded, &SelOpta::SelClick);
    // ReadProperties finds the names whatever their case, and loading the list raises one
    // SelClick.
    loaded.ReadProperties(lower);
    EXPECT_EQ(itemsOf(loaded), QStringList({"Um", "Dois"}));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(loaded.isEnabled());
    EXPECT_TRUE(loaded.Fonte().bold());

    // A font kept as text (a stored design read back from a file).
    PropertyBag asText;
    // A font stored as QFont::toString text is read back too.
    asText.WriteProperty(QStringLiteral("fonte"), bold.toString());
    SelOpta fromText;
    fromText.ReadProperties(asText);
    EXPECT_TRUE(fromText.Fonte().bold());
    EXPECT_EQ(fromText.Fonte().family(), bold.family());
}

} // namespace
