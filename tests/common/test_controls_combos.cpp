// The weekday and month drop-downs: items, writes by number, key handling,
// layout and stored design data.

#include "common/controls/ComboMes.h"
#include "common/controls/ComboSem.h"
#include "platform/ui/color.h"
#include "platform/ui/twips.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace zp;

namespace {

using zp::test::u;

// The inner drop-down is found by its object name Combo1, which these tests rely on for both
// controls.
QComboBox *comboOf(const QWidget &w) { return w.findChild<QComboBox *>(QStringLiteral("Combo1")); }

using zp::test::itemsOf;

// Each item's data is read as an int, which is the day or month number of that entry.
QList<int> dataOf(const QWidget &w) {
    QList<int> out;
    for (int i = 0; i < comboOf(w)->count(); ++i)
        out << comboOf(w)->itemData(i).toInt();
    return out;
}

} // namespace

TEST(ComboSem, ItemsAndNoFirstSelection) {
    ComboSem c;
    EXPECT_EQ(itemsOf(c), QStringList({u("Domingo"), u("Segunda-Feira"), u("Terça-Feira"), u("Quarta-Feira"),
                                       u("Quinta-Feira"), u("Sexta-Feira"), u("Sábado")}));
    // Weekdays are numbered from 1 for Domingo to 7 for Sábado.
    EXPECT_EQ(dataOf(c), QList<int>({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(comboOf(c)->isEditable());
    // A new control has no selection, so both the number and the name are invalid QVariants.
    EXPECT_FALSE(c.Dia().isValid());
    EXPECT_FALSE(c.dsemana().isValid());
}

TEST(ComboMes, ItemsFontAndNoFirstSelection) {
    ComboMes c;
    EXPECT_EQ(itemsOf(c),
              QStringList({u("Janeiro"), u("Fevereiro"), u("Março"), u("Abril"), u("Maio"), u("Junho"), u("Julho"),
                           u("Agosto"), u("Setembro"), u("Outubro"), u("Novembro"), u("Dezembro")}));
    EXPECT_EQ(dataOf(c), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(c.Mes().isValid());
    // The default font is MS Sans Serif at 8.25 points, bold.
    EXPECT_EQ(c.Fonte().family(), u("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(c.Fonte().pointSizeF(), 8.25);
    EXPECT_TRUE(c.Fonte().bold());
}

TEST(ComboSem, WritesSelectByNumber) {
    // Each case starts at day 4 and then writes a value. Numbers from 1 to 7, numeric text such as
    // "3" and a double such as 2.0 select that day. 0, 8, negatives, non-numeric text and null all
    // select day 1, Domingo.
    struct {
        QVariant value;
        int dia;
        const char *name;
    } cases[] = {
        {7, 7, "Sábado"},           {0, 1, "Domingo"},         {1, 1, "Domingo"},
        {8, 1, "Domingo"},          {-2, 1, "Domingo"},        {u("x"), 1, "Domingo"},
        {u("3"), 3, "Terça-Feira"}, {2.0, 2, "Segunda-Feira"}, {QVariant(), 1, "Domingo"},
    };
    for (const auto &c : cases) {
        ComboSem combo;
        combo.setDia(4);
        combo.setDia(c.value);
        EXPECT_EQ(combo.Dia(), QVariant(c.dia)) << c.value.toString().toStdString();
        EXPECT_EQ(combo.dsemana(), QVariant(u(c.name))) << c.value.toString().toStdString();
    }
    ComboSem combo;
    combo.setDia(6);
    // Writing the name is ignored, so the selection changes only through the number.
    combo.setDsemana(u("Domingo")); // ignored
    EXPECT_EQ(combo.dsemana(), QVariant(u("Sexta-Feira")));
    EXPECT_EQ(combo.Dia(), QVariant(6));
    // Through the meta-object, as a host window's code would.
    EXPECT_TRUE(combo.setProperty("Dia", 2));
    EXPECT_EQ(combo.property("dsemana"), QVariant(u("Segunda-Feira")));
}

TEST(ComboMes, WritesSelectByNumber) {
    // Month numbers from 1 to 12 select that month. 13, 0, -2, and a month's name given as text
    // all select 1, Janeiro.
    struct {
        QVariant value;
        int mes;
        const char *name;
    } cases[] = {
        {12, 12, "Dezembro"}, {13, 1, "Janeiro"}, {0, 1, "Janeiro"},          {1, 1, "Janeiro"},
        {8, 8, "Agosto"},     {-2, 1, "Janeiro"}, {u("Março"), 1, "Janeiro"},
    };
    for (const auto &c : cases) {
        ComboMes combo;
        combo.setMes(5);
        combo.setMes(c.value);
        EXPECT_EQ(combo.Mes(), QVariant(c.mes)) << c.value.toString().toStdString();
        EXPECT_EQ(combo.DMes(), QVariant(u(c.name))) << c.value.toString().toStdString();
    }
    ComboMes combo;
    combo.setMes(3);
    // Writing the month name is ignored, just as writing the weekday name is.
    combo.setDMes(u("Maio"));
    EXPECT_EQ(combo.DMes(), QVariant(u("Março")));
}

TEST(ComboSem, WritesRaiseNoEvent) {
    ComboSem combo;
    int changes = 0;
    // The counter sees every currentIndexChanged of the inner combo, so zero changes after setDia
    // shows that writes are silent.
    QObject::connect(comboOf(combo), &QComboBox::currentIndexChanged, &combo, [&] { ++changes; });
    combo.setDia(3);
    EXPECT_EQ(changes, 0);
}

class ComboOnWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Both controls sit on one shown, active window, the month control 100 pixels lower, so
        // simulated keys reach whichever drop-down has focus.
        sem = new ComboSem(&window);
        mes = new ComboMes(&window);
        mes->move(0, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    ComboSem *sem = nullptr;
    ComboMes *mes = nullptr;
};

TEST_F(ComboOnWindow, KeyPressChangesOrDropsTheCharacter) {
    for (NumberedDropDown *control : {static_cast<NumberedDropDown *>(sem), static_cast<NumberedDropDown *>(mes)}) {
        control->setFocus();
        QComboBox *combo = comboOf(*control);
        ASSERT_TRUE(combo->hasFocus());
        std::vector<int> seen;
        int replaceWith = 0;
        // The handler records each key code and overwrites it through the int reference. A
        // replacement of 0 drops the key, and any other value is acted on instead.
        QObject::connect(control, &DropDownHost::KeyPress, control, [&](int &KeyAscii) {
            seen.push_back(KeyAscii);
            KeyAscii = replaceWith;
        });
        combo->setCurrentIndex(0);
        QTest::keyClicks(combo, u("s")); // dropped
        EXPECT_EQ(combo->currentIndex(), 0);
        // Waiting 1.1 seconds makes the combo start a new keyboard search rather than add to the
        // keys typed before.
        QTest::qWait(1100); // a fresh keyboard search
        replaceWith = 'q';  // changed: the drop-down acts on "q"
        QTest::keyClicks(combo, u("s"));
        EXPECT_EQ(seen, std::vector<int>({'s', 's'}));
        // q selects Quarta-Feira, day 4, in the weekday control. No month begins with q, so the
        // month control stays at index 0.
        if (control == sem)
            EXPECT_EQ(sem->Dia(), QVariant(4)); // Quarta-Feira
        else
            EXPECT_EQ(combo->currentIndex(), 0); // no month begins with q
        // Disconnecting stops this handler, which refers to locals of this iteration, from running
        // when the next control gets keys.
        QObject::disconnect(control, &DropDownHost::KeyPress, control, nullptr);
    }
}

TEST_F(ComboOnWindow, ResizeKeepsTheDropDownsHeightAndFullWidth) {
    for (NumberedDropDown *control : {static_cast<NumberedDropDown *>(sem), static_cast<NumberedDropDown *>(mes)}) {
        QComboBox *combo = comboOf(*control);
        // 1000 twips are converted to pixels for this control's screen.
        const int width = ui::twipsToPixelsX(1000, control);
        // A height of 200 is asked for, but the control takes the combo's hint height. The combo
        // fills the full width from the top-left corner.
        control->resize(width, 200);
        EXPECT_EQ(combo->width(), width);
        EXPECT_EQ(control->height(), combo->sizeHint().height());
        EXPECT_EQ(combo->geometry().topLeft(), QPoint(0, 0));
        QFont big = control->Fonte();
        // The font is scaled to 2.5 times its point size, and the control's height must follow the
        // new font's size hint.
        big.setPointSizeF(big.pointSizeF() * 2.5);
        control->setFonte(big);
        EXPECT_EQ(control->height(), combo->sizeHint().height());
        EXPECT_EQ(combo->font(), big);
    }
}

TEST(ComboDesign, ColoursAndEnabledState) {
    ComboSem c;
    // Colour integers are kept as given. The fore colour goes to the combo's ButtonText role and
    // the back colour to its Button role, both through toQColor.
    c.setForeCor(255);
    c.setBackCor(65535);
    EXPECT_EQ(c.ForeCor(), 255);
    EXPECT_EQ(c.BackCor(), 65535);
    EXPECT_EQ(comboOf(c)->palette().color(QPalette::ButtonText), ui::toQColor(255));
    EXPECT_EQ(comboOf(c)->palette().color(QPalette::Button), ui::toQColor(65535));
    // Acesso and Enabled move together: clearing one shows in the other and in the inner combo.
    c.setAcesso(false);
    EXPECT_FALSE(c.Enabled());
    EXPECT_FALSE(comboOf(c)->isEnabled());
    c.setEnabled(true);
    EXPECT_TRUE(c.Acesso());
}

TEST(ComboDesign, StoredPropertiesRoundTrip) {
    // Reading takes a loading day. A day equal to the given day's weekday is not stored, and a
    // reader then takes its own loading day's weekday, so loading one day later gives 5.
    const QDate wednesday(2024, 5, 15); // weekday 4, month 5
    {
        ComboSem c;
        c.setDia(4);
        PropertyBag bag;
        c.WriteProperties(bag, wednesday);
        EXPECT_EQ(bag.names(), QStringList({u("fonte")})); // defaults are not stored
        ComboSem loaded;
        loaded.ReadProperties(bag, wednesday);
        EXPECT_EQ(loaded.Dia(), QVariant(4)); // the weekday of the loading day
        EXPECT_EQ(loaded.ForeCor(), 0);
        EXPECT_EQ(loaded.BackCor(), 16777215);
        EXPECT_TRUE(loaded.Acesso());
        ComboSem nextDay;
        nextDay.ReadProperties(bag, wednesday.addDays(1));
        EXPECT_EQ(nextDay.Dia(), QVariant(5));
    }
    {
        ComboSem c;
        c.setDia(7);
        c.setForeCor(255);
        c.setBackCor(0);
        c.setEnabled(false);
        QFont f = c.Fonte();
        f.setItalic(true);
        c.setFonte(f);
        PropertyBag bag;
        c.WriteProperties(bag, wednesday);
        // Every value that differs from its default is stored under its own name, with Acesso and
        // Enabled both present, and the font last.
        EXPECT_EQ(bag.names(),
                  QStringList({u("Dia"), u("ForeCor"), u("BackCor"), u("Acesso"), u("Enabled"), u("fonte")}));
        ComboSem loaded;
        loaded.ReadProperties(bag, wednesday);
        EXPECT_EQ(loaded.Dia(), QVariant(7));
        EXPECT_EQ(loaded.ForeCor(), 255);
        EXPECT_EQ(loaded.BackCor(), 0);
        EXPECT_FALSE(loaded.Enabled());
        EXPECT_TRUE(loaded.Fonte().italic());
    }
    {
        ComboMes c;
        c.setMes(12);
        PropertyBag bag;
        c.WriteProperties(bag, wednesday);
        EXPECT_EQ(bag.names(), QStringList({u("Mes"), u("fonte")}));
        // Stored names are matched regardless of case, so "MES" finds the value written as "Mes".
        EXPECT_EQ(bag.ReadProperty(u("MES")), QVariant(12));
        ComboMes loaded;
        // An empty bag gives the loading day's month, 5, and leaves the control's bold default
        // font in place.
        loaded.ReadProperties(PropertyBag(), wednesday);
        EXPECT_EQ(loaded.Mes(), QVariant(5));
        EXPECT_TRUE(loaded.Fonte().bold()); // no stored font: the one it has
        loaded.ReadProperties(bag, wednesday);
        EXPECT_EQ(loaded.Mes(), QVariant(12));
    }
}
