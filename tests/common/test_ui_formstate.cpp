// Window and control state routines: closing and enabling windows by name,
// controls by prefix, fonts, picture fitting, button captions, always on top
// and full-row selection.

#include "common/ui/forms.h"
#include "common/ui/formstate.h"
#include "errornumber.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace zp;
using test::errorNumber;

namespace {

// Creates a W owned by parent and gives it an object name, so tests can find it with findChild.
template <typename W>
W *add(QWidget *parent, const char *name) {
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A window with a control per prefix plus Label1, one in a frame, one in a
// dialog and one in an MDI child inside it.
class ControlsByPrefix : public ::testing::Test {
protected:
    // txtDentro sits in a frame of the form. txtDialogo sits in a dialog and cmdFilho in an MDI
    // child, which the tests expect the routines to skip.
    void SetUp() override {
        form.setObjectName(QStringLiteral("frmControlos"));
        add<QPushButton>(&form, "cmdFechar");
        add<QLineEdit>(&form, "txtNome");
        add<QWidget>(&form, "eintQuantidade");
        add<QWidget>(&form, "evalPreco");
        add<QWidget>(&form, "edatEntrega");
        add<QCheckBox>(&form, "chkActivo");
        add<QWidget>(&form, "eselTipo");
        add<QComboBox>(&form, "cmbFonte");
        add<QRadioButton>(&form, "optSim");
        add<QLabel>(&form, "lblNome");
        add<QLabel>(&form, "Label1");
        add<QLineEdit>(add<QGroupBox>(&form, "fraDados"), "txtDentro");
        add<QLineEdit>(add<QDialog>(&form, "frmDialogo"), "txtDialogo");
        auto *area = add<QMdiArea>(&form, "mdiArea");
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("frmFilho"));
        add<QPushButton>(child, "cmdFilho");
        area->addSubWindow(child);
    }
    // Reads WA_Disabled, the widget's own flag, rather than isEnabled, so a disabled container
    // does not change its children's entries. Names starting with "qt_" are Qt's internal widgets
    // and are skipped.
    std::map<QString, bool> states() const {
        std::map<QString, bool> out;
        for (const QWidget *w : form.findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                out[w->objectName()] = w->testAttribute(Qt::WA_Disabled);
        return out;
    }
    // Every named widget gets the given flag, and then the four containers are enabled again, so
    // only the leaf controls carry the state under test.
    void setAll(bool disabled) {
        for (QWidget *w : form.findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                w->setDisabled(disabled);
        for (const char *container : {"fraDados", "frmDialogo", "mdiArea", "frmFilho"})
            form.findChild<QWidget *>(QString::fromLatin1(container))->setEnabled(true);
    }
    QWidget form;
};

// The default arguments disable every prefixed control, including the one inside the frame. Labels
// and the controls in the dialog and the MDI child are left enabled.
TEST_F(ControlsByPrefix, DisablingLeavesLabelsAndInnerWindows) {
    setAll(false);
    // The expected map starts from the state before the call, so any widget not listed below must
    // come out unchanged.
    std::map<QString, bool> expected = states();
    Gerex::Enabled_Objectos(&form);
    for (const char *name : {"cmdFechar", "txtNome", "eintQuantidade", "evalPreco", "edatEntrega", "chkActivo",
                             "eselTipo", "cmbFonte", "optSim", "txtDentro"})
        expected[QString::fromLatin1(name)] = true;
    for (const char *name : {"lblNome", "Label1", "txtDialogo", "cmdFilho"})
        EXPECT_FALSE(expected[QString::fromLatin1(name)]) << name;
    EXPECT_EQ(states(), expected);
}

// The reverse call enables labels too, except Label1. The dialog and MDI controls stay disabled.
TEST_F(ControlsByPrefix, EnablingIncludesLabelsButNotLabel1) {
    setAll(true);
    Gerex::Enabled_Objectos_FALSE(&form);
    const std::map<QString, bool> after = states();
    for (const auto &[name, disabled] : after) {
        const bool stays = name == "Label1" || name == "txtDialogo" || name == "cmdFilho";
        EXPECT_EQ(disabled, stays) << name.toStdString();
    }
}

// The first nine flags map to the kinds in the order listed. For example, off = 2 leaves evalPreco
// enabled and disables the other eight kinds.
TEST_F(ControlsByPrefix, FlagsInTheirOrder) {
    // Each flag off in turn keeps its kind as it was.
    const char *kinds[] = {"txtNome",   "cmdFechar", "evalPreco", "eintQuantidade", "edatEntrega",
                           "chkActivo", "eselTipo",  "cmbFonte",  "optSim"};
    for (int off = 0; off < 9; ++off) {
        setAll(false);
        // f[9] stays true on every pass, so labels are always disabled inside the loop.
        bool f[10] = {true, true, true, true, true, true, true, true, true, true};
        f[off] = false;
        Gerex::Enabled_Objectos(&form, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(form.findChild<QWidget *>(kinds[k])->isEnabled(), k == off) << off << " " << kinds[k];
        EXPECT_FALSE(form.findChild<QWidget *>("lblNome")->isEnabled()) << "FechaLBL true disables labels";
    }
    setAll(true);
    // With the last flag false, the labels stay disabled as setAll left them, while the other
    // kinds are enabled.
    Gerex::Enabled_Objectos_FALSE(&form, true, true, true, true, true, true, true, true, true, false);
    EXPECT_FALSE(form.findChild<QWidget *>("lblNome")->isEnabled());
    EXPECT_TRUE(form.findChild<QWidget *>("cmdFechar")->isEnabled());
    // A null form is accepted without throwing.
    Gerex::Enabled_Objectos(nullptr);
}

// Vetoes every close, so closing by name must go through closeEvent and respect the refusal.
class Refusing : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// Form_Fecha normalises the name in place and closes the matching window. After that the window no
// longer counts as loaded, and showing it again makes it loaded again.
TEST(WindowsByName, FormFechaClosesThroughTheWindowsOwnClose) {
    QWidget config;
    config.setObjectName(QStringLiteral("frmConfig"));
    config.show();
    QString name = QStringLiteral("  frmconfig ");
    Gerex::Form_Fecha(name);
    EXPECT_EQ(name, "FRMCONFIG");
    EXPECT_FALSE(config.isVisible());
    EXPECT_FALSE(Gerex::IsLoaded(name));
    config.show(); // shown again, it is loaded again
    EXPECT_TRUE(Gerex::IsLoaded(name));

    Refusing refusing;
    refusing.setObjectName(QStringLiteral("frmRecusa"));
    refusing.show();
    name = QStringLiteral("frmRecusa");
    Gerex::Form_Fecha(name);
    EXPECT_TRUE(refusing.isVisible());
    EXPECT_TRUE(Gerex::IsLoaded(name));

    QMdiArea area;
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("frmFilhoMdi"));
    QMdiSubWindow *sub = area.addSubWindow(child);
    // Because the sub-window deletes itself on close, closing the child by name removes the whole
    // sub-window.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    area.show();
    sub->show();
    QPointer<QMdiSubWindow> watch = sub;
    name = QStringLiteral("frmfilhomdi");
    Gerex::Form_Fecha(name);
    EXPECT_FALSE(Gerex::IsLoaded(name));
    // deleteLater only takes effect when DeferredDelete events are delivered, so they are flushed
    // before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "a window that deletes itself on close is gone";

    // An unknown name raises no error and is still normalised.
    name = QStringLiteral("frmNenhum");
    Gerex::Form_Fecha(name);
    EXPECT_EQ(name, "FRMNENHUM");
}

// The return value is false in every call shown. The call still sets the matching window's enabled
// state and normalises the name.
TEST(WindowsByName, EnabledFormAlwaysFalse) {
    QWidget window;
    window.setObjectName(QStringLiteral("frmActivar"));
    QString name = QStringLiteral(" frmactivar");
    EXPECT_FALSE(Gerex::Enabled_FORM(name, false));
    EXPECT_EQ(name, "FRMACTIVAR");
    EXPECT_FALSE(window.isEnabled());
    EXPECT_FALSE(Gerex::Enabled_FORM(name, true));
    EXPECT_TRUE(window.isEnabled());
    name = QStringLiteral("frmOutro");
    EXPECT_FALSE(Gerex::Enabled_FORM(name, false));
}

// The existing items are replaced by the font families in database order. Times New Roman is
// selected, or else Liberation Serif, or else nothing.
TEST(CarregarFontes, ScreenFontsAndTheProposedOne) {
    const QStringList families = QFontDatabase::families();
    QComboBox listOnly;
    listOnly.addItem(QStringLiteral("velha"));
    Gerex::CarregarFontes(&listOnly);
    ASSERT_EQ(listOnly.count(), families.size());
    EXPECT_EQ(listOnly.itemText(0), families.value(0));
    if (families.contains(QStringLiteral("Times New Roman")))
        EXPECT_EQ(listOnly.currentText(), "Times New Roman");
    else if (families.contains(QStringLiteral("Liberation Serif")))
        EXPECT_EQ(listOnly.currentText(), "Liberation Serif");
    else
        EXPECT_EQ(listOnly.currentIndex(), -1);

    QComboBox editable;
    editable.setEditable(true);
    Gerex::CarregarFontes(&editable);
    // An editable combo shows "Times New Roman" as its text whether or not that family was found.
    EXPECT_EQ(editable.currentText(), "Times New Roman");
    // A null combo is ignored.
    Gerex::CarregarFontes(nullptr);
}

// An identity rounding step, so fitPictureSize's own arithmetic is seen without pixel rounding.
ui::TwipsSize exact(ui::TwipsSize s) { return s; }

// The results keep the 2:1 and 3:2 aspect ratios and carry a final factor of 0.99. For example,
// 1474.56 × 0.99 ≈ 1459.8 by 983.04 × 0.99 ≈ 973.2, which fits inside 1500.
TEST(ImagemAjustrar, FitsWithinTheMarginExactly) {
    const ui::TwipsSize fits = ui::fitPictureSize({1000, 500}, 2000, 2000, exact);
    EXPECT_NEAR(fits.width, 950.4, 1e-9);
    EXPECT_NEAR(fits.height, 475.2, 1e-9);
    const ui::TwipsSize big = ui::fitPictureSize({3000, 2000}, 1500, 1500, exact);
    EXPECT_NEAR(big.width, 1474.56 * 0.99, 1e-9);
    EXPECT_NEAR(big.height, 983.04 * 0.99, 1e-9);
    EXPECT_NEAR(big.width, 1459.8, 0.05);
    EXPECT_NEAR(big.height, 973.2, 0.05);
}

TEST(ImagemAjustrar, TinyMaximaEnd) {
    // Rounds each side to a whole pixel of 15 twips.
    const auto pixels = [](ui::TwipsSize s) {
        return ui::TwipsSize{std::round(s.width / 15) * 15, std::round(s.height / 15) * 15};
    };
    // Maxima of 1, 0 or below must still end the fitting. The result is no larger than the picture
    // and stays a multiple of 15 after rounding.
    for (double max : {1.0, 0.0, -100.0}) {
        const ui::TwipsSize s = ui::fitPictureSize({3000, 2000}, max, max, pixels);
        EXPECT_LE(s.width, 3000) << max;
        EXPECT_EQ(std::fmod(s.width, 15), 0) << max;
    }
    // Zero maxima with no rounding still give a positive width.
    const ui::TwipsSize none = ui::fitPictureSize({3000, 2000}, 0, 0, exact);
    EXPECT_GT(none.width, 0);
}

TEST(ImagemAjustrar, OnALabel) {
    ui::DialogScript script;
    QWidget window;
    auto *label = new QLabel(&window);
    QPixmap picture(200, 100); // 3000 by 1500 twips at 15 twips a pixel
    picture.fill(Qt::blue);
    label->setPixmap(picture);
    label->setScaledContents(true);
    label->resize(10, 10);
    window.show();
    Gerex::Imagem_Ajustrar(label, 1500, 1500);
    // Rounds a twips size to whole pixels for the label and back, the same way the label is sized.
    // This lets the expected size be computed independently.
    const auto hold = [label](ui::TwipsSize t) {
        return ui::TwipsSize{ui::twipsToPixelsX(t.width, label) * ui::twipsPerPixelX(label),
                             ui::twipsToPixelsY(t.height, label) * ui::twipsPerPixelY(label)};
    };
    const ui::TwipsSize expected =
        ui::fitPictureSize({200 * ui::twipsPerPixelX(label), 100 * ui::twipsPerPixelY(label)}, 1500, 1500, hold);
    EXPECT_EQ(label->size(),
              QSize(ui::twipsToPixelsX(expected.width, label), ui::twipsToPixelsY(expected.height, label)));
    // The fitted width stays within the 1500-twip limit but above 1400.
    EXPECT_LE(label->width() * ui::twipsPerPixelX(label), 1500);
    EXPECT_GT(label->width() * ui::twipsPerPixelX(label), 1400);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->hasScaledContents());
    EXPECT_FALSE(ui::WaitCursor::isShown());
    EXPECT_TRUE(script.shown().empty());

    // A null label shows one non-empty message instead of throwing, and no wait cursor is left on.
    Gerex::Imagem_Ajustrar(nullptr, 10, 10);
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_FALSE(script.shown().front().text.isEmpty());
    EXPECT_FALSE(ui::WaitCursor::isShown());
}

TEST(AlterarCaptions, RenamesAndStoresUnderTheWindowsName) {
    // The window's stored captions are cleared first, so values from earlier runs cannot satisfy
    // the checks.
    ui::deleteSetting(ui::appName(), QStringLiteral("frmBotoes"));
    QWidget window;
    window.setObjectName(QStringLiteral("frmBotoes"));
    auto *frame = new QGroupBox(&window);
    auto *button = add<QPushButton>(frame, "cmdGravar");
    button->setText(QStringLiteral("Gravar"));
    const auto stored = [] {
        return ui::getSetting(QStringLiteral("frmBotoes"), QStringLiteral("cmdGravar"), QStringLiteral("<none>"));
    };

    ui::DialogScript script;
    // Button 1 asks nothing. Only button 2 opens the input box.
    Gerex::AlterarCaptions(button, 1);
    EXPECT_EQ(script.count(ui::ShownBox::Input), 0) << "only the right button asks";
    script.answerInput(QStringLiteral("   "));
    Gerex::AlterarCaptions(button, 2);
    // No answer is queued, so the script cancels the input box. Like the blank answer before it,
    // this changes neither the caption nor the setting.
    Gerex::AlterarCaptions(button, 2); // cancelled: nothing queued
    EXPECT_EQ(button->text(), "Gravar");
    EXPECT_EQ(stored(), "<none>");
    script.answerInput(QStringLiteral(" Guardar"));
    // A non-blank answer is used untrimmed, both as the caption and as the value stored under the
    // window's name and the button's name.
    Gerex::AlterarCaptions(button, 2);
    EXPECT_EQ(button->text(), " Guardar");
    EXPECT_EQ(stored(), " Guardar");
    ASSERT_EQ(script.count(ui::ShownBox::Input), 3);
    EXPECT_EQ(script.shown().back().title, "Alteração de Nomes");
    EXPECT_EQ(script.shown().back().text, "Nome do Botão seleccionado");
    // A null button raises error 91.
    EXPECT_EQ(errorNumber([] { Gerex::AlterarCaptions(nullptr, 2); }), 91);

    // In an MDI child, the section is the child window's name.
    QMdiArea area;
    // The area's name must not be used as the section, because the setting is looked up under the
    // child's name.
    area.setObjectName(QStringLiteral("frmPrincipal"));
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("frmFilhoBotoes"));
    auto *inner = add<QPushButton>(child, "cmdSair");
    area.addSubWindow(child);
    script.answerInput(QStringLiteral("Sair já"));
    Gerex::AlterarCaptions(inner, 2);
    EXPECT_EQ(ui::getSetting(QStringLiteral("frmFilhoBotoes"), QStringLiteral("cmdSair"), QString()), "Sair já");
}

class AlwaysOnTop : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored X and Y for frmTopo are removed, so each test starts with nothing stored.
        ui::deleteSetting(ui::appName(), QStringLiteral("frmTopo"));
        window.setObjectName(QStringLiteral("frmTopo"));
        window.resize(200, 100);
    }
    // Stores X and Y as text in twips under the window's name, which FormAlwaysOnTop reads back.
    void store(const QString &x, const QString &y) {
        ui::saveSetting(QStringLiteral("frmTopo"), QStringLiteral("X"), x);
        ui::saveSetting(QStringLiteral("frmTopo"), QStringLiteral("Y"), y);
    }
    QWidget window;
};

// With nothing stored, the window stays on top at (0, 0) and keeps its size. It is shown again,
// since changing window flags hides a widget.
TEST_F(AlwaysOnTop, NothingStoredGoesToTheCorner) {
    window.move(50, 60);
    window.show();
    Tessun::FormAlwaysOnTop(&window);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    EXPECT_TRUE(window.isVisible()) << "shown again";
    EXPECT_EQ(window.size(), QSize(200, 100));
}

TEST_F(AlwaysOnTop, StoredPlacesInWholePixels) {
    const int perPixel = int(std::lround(ui::twipsPerPixelX(&window)));
    // The expected places below assume 15 twips per pixel.
    ASSERT_EQ(perPixel, 15);
    struct Case {
        const char *x, *y;
        QPoint place;
    } cases[] = {
        {"1500", "3000", {100, 200}},
        {"1514", " 29.5", {100, 2}}, // the remainder dropped; 29.5 rounds to 30
        {"1507.5", "1e2", {100, 6}}, // 1507.5 to even 1508
    };
    for (const Case &c : cases) {
        store(QString::fromLatin1(c.x), QString::fromLatin1(c.y));
        Tessun::FormAlwaysOnTop(&window);
        EXPECT_EQ(window.pos(), c.place) << c.x;
        // Applying the flag does not show a window that was hidden.
        EXPECT_FALSE(window.isVisible()) << "a hidden window stays hidden";
    }
}

TEST_F(AlwaysOnTop, AValueThatIsNotANumber) {
    // X or Y text that does not read as a number raises TypeMismatch. That includes an empty
    // string, a unit suffix and a decimal comma.
    for (const char *bad : {"abc", "", "12px", "1,5"}) {
        store(QStringLiteral("0"), QString::fromLatin1(bad));
        EXPECT_EQ(errorNumber([&] { Tessun::FormAlwaysOnTop(&window); }), errors::TypeMismatch) << bad;
    }
    // A null window raises error 91.
    EXPECT_EQ(errorNumber([] { Tessun::FormAlwaysOnTop(nullptr); }), 91);
}

// For an MDI child, the flag and the position go on its sub-window: 300 / 15 = 20 and 450 / 15 =
// 30.
TEST_F(AlwaysOnTop, AnMdiChildOnItsSubWindow) {
    QMdiArea area;
    area.resize(600, 400);
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("frmTopo"));
    QMdiSubWindow *sub = area.addSubWindow(child);
    area.show();
    sub->show();
    store(QStringLiteral("300"), QStringLiteral("450"));
    Tessun::FormAlwaysOnTop(child);
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(sub->pos(), QPoint(20, 30));
    EXPECT_TRUE(sub->isVisible());
}

// Full-row selection is turned on while grid lines, checkboxes and hide-selection keep their
// values. A QTableView is switched to row selection, and a null view is ignored.
TEST(RowListview, FullRowSelectionKeepsTheOtherSettings) {
    ui::ReportListView list;
    list.setGridLines(true);
    list.setCheckboxes(true);
    list.setHideSelection(false);
    Tessun::RowListview(&list);
    EXPECT_TRUE(list.fullRowSelect());
    EXPECT_TRUE(list.gridLines());
    EXPECT_TRUE(list.checkboxes());
    EXPECT_FALSE(list.hideSelection());

    QTableView table;
    table.setSelectionBehavior(QAbstractItemView::SelectItems);
    Tessun::RowListview(&table);
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    Tessun::RowListview(nullptr);
}

} // namespace
