/*
 * Implements the whole-window routines. A window is found by name through Gerex::IsLoaded and
 * ui::findLoadedWindow, and controls are matched by objectName prefix over the window's own
 * descendants. Picture sizes and stored places are worked in twips and turned into pixels through
 * the platform twips helpers. Enabled_Objectos and Enabled_Objectos_FALSE share enableByPrefix,
 * which takes their flags in Prefixes order. Form_Fecha and Enabled_FORM share loadedWindow, so
 * both rewrite the caller's name. Errors are zp::Error values, and only Imagem_Ajustrar catches
 * them and shows them.
 */
#include "common/ui/formstate.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "common/ui/forms.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <array>
#include <cmath>

namespace zp {

namespace {

// Marked noreturn, so a caller may dereference the pointer right after calling this on null.
[[noreturn]] void objectNotSet() { throw Error(errors::ObjectNotSet); }

// The control prefixes, in the order each control is tested.
constexpr std::array<const char *, 10> Prefixes = {"CMD", "TXT",  "EINT", "EVAL", "EDAT",
                                                   "CHK", "ESEL", "CMB",  "OPT",  "LBL"};

// A control of the window, not of a window inside it.
bool ownControl(const QWidget *form, const QWidget *control) {
    // Walks up from the control towards form. Meeting any window or MDI sub-window on the way
    // means the control belongs to that inner window instead.
    for (const QWidget *w = control; w && w != form; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<const QMdiSubWindow *>(w))
            return false;
    return true;
}

// flags in the order of Prefixes.
void enableByPrefix(QWidget *form, const std::array<bool, 10> &flags, bool enabled) {
    // A null window is ignored here rather than thrown on.
    if (!form)
        return;
    // findChildren is recursive, so controls inside frames and group boxes are included;
    // ownControl then drops those of nested windows.
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (control->objectName().isEmpty() || !ownControl(form, control))
            continue;
        // Matching is on the upper-cased name, so "txtNome" and "TXTNome" both match TXT. No
        // prefix begins another, so at most one flag decides each control.
        const QString upper = control->objectName().toUpper();
        for (std::size_t i = 0; i < Prefixes.size(); ++i)
            if (flags[i] && upper.startsWith(QLatin1String(Prefixes[i])))
                control->setEnabled(enabled);
    }
}

// The name normalised as IsLoaded writes it back, and its window.
QWidget *loadedWindow(QString &name) {
    // IsLoaded upper-cases and trims name in place, which is the form findLoadedWindow compares
    // against. The caller's string is changed even when no window is found.
    if (!Gerex::IsLoaded(name))
        return nullptr;
    return ui::findLoadedWindow(name);
}

// Returns w itself when it is a sub-window, its parent when that is one (the widget an MDI
// sub-window holds), else nullptr; w must not be null.
QMdiSubWindow *subWindowOf(QWidget *w) {
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
        return sub;
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

// The window that holds a control: the nearest top-level window or MDI child.
QWidget *formOf(QWidget *control) {
    // Starts above the control. A widget whose parent is a QMdiSubWindow is the MDI child's own
    // form, so it is found before the sub-window frame. When nothing qualifies, the control's
    // top-level window is used.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget()) || qobject_cast<QMdiSubWindow *>(w))
            return w;
    return control->window();
}

// A stored place: a number, rounded half to even to a whole number.
int storedTwips(const QString &section, const QString &key) {
    // A missing key reads as "0", which passes the check and gives 0.
    const QString stored = ui::getSetting(section, key, QStringLiteral("0"));
    // Accepts an optional sign, digits with an optional point, and an exponent marked e or d (such
    // as "1.5D3"). Anything else, including an empty value after trimming, is a type mismatch.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?$"));
    if (!number.match(text::trimBlanks(stored)).hasMatch())
        throw Error(errors::TypeMismatch);
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives
    // 4.
    const double value = std::nearbyint(text::readNumber(stored));
    // The negated test also catches NaN, and -2147483648 overflows as well, since the bound
    // applies to the magnitude.
    if (!(std::fabs(value) <= 2147483647.0))
        throw Error(errors::Overflow);
    return int(value);
}

} // namespace

namespace ui {

// Runs two passes: 20% steps down, one step back, then 1% steps down. With hold the identity, a
// natural size of 10000×5000 and maxima of 3000×3000, widths go 8000, 6400, 5120, 4096, 3276.8,
// 2621.44 (fits). The step back gives 3145.728, and 1% steps then give 3114.27, 3083.13, 3052.30,
// 3021.78, 2991.56 (fits, height 1495.78).
TwipsSize fitPictureSize(TwipsSize natural, double maxHeight, double maxWidth,
                         const std::function<TwipsSize(TwipsSize)> &hold) {
    TwipsSize size = hold(natural);
    const bool neverFits = maxHeight <= 0 || maxWidth <= 0;
    double step = 0.2;
    for (;;) {
        for (;;) { // the first step is taken even when the size fits
            const TwipsSize next = hold({size.width - step * size.width, size.height - step * size.height});
            // A step that hold rounds back to the same size would repeat forever, so it ends the
            // pass instead.
            const bool unchanged = next == size;
            size = next;
            // With a maximum of 0 or below nothing can fit, so each pass takes exactly one step.
            if ((size.width <= maxWidth && size.height <= maxHeight) || unchanged || neverFits)
                break;
        }
        // step is exactly 0.2 only during the first pass, so the end of the second pass returns.
        if (step != 0.2)
            return size;
        // Grows by 20% of the fitted size, which lands below the size before the last shrink
        // (2621.44 gives 3145.728, not 3276.8).
        size = hold({size.width + step * size.width, size.height + step * size.height});
        step = 0.01;
    }
}

} // namespace ui

namespace Gerex {

// Closing may delete the window, its frame or the held widget, so all three are tracked with
// QPointer and only those still alive are marked unloaded.
void Form_Fecha(QString &strNomeForm) {
    QWidget *found = loadedWindow(strNomeForm);
    if (!found)
        return;
    // An MDI child is closed through its sub-window frame, so the whole sub-window goes, not just
    // the inner widget.
    QWidget *frame = subWindowOf(found) ? subWindowOf(found) : found;
    QPointer<QWidget> window = found;
    QPointer<QWidget> outer = frame;
    QPointer<QWidget> inner =
        qobject_cast<QMdiSubWindow *>(frame) ? qobject_cast<QMdiSubWindow *>(frame)->widget() : nullptr;
    if (!frame->close())
        return; // the window refused
    for (const QPointer<QWidget> &w : {window, outer, inner})
        if (w)
            ui::markUnloaded(w);
}

// Disabling a window also disables its children through Qt's inherited enabled state; an unknown
// name changes nothing.
bool Enabled_FORM(QString &strNomeForm, bool blnEnabled_Form) {
    if (QWidget *window = loadedWindow(strNomeForm))
        window->setEnabled(blnEnabled_Form);
    return false;
}

void Enabled_Objectos(QWidget *Forme, bool FechaTXT, bool FechaCMD, bool FechaEVAL, bool FechaEINT, bool FechaEDAT,
                      bool FechaCHK, bool FechaESEL, bool FechaCMB, bool FechaOPT, bool FechaLBL) {
    // The flags are passed in Prefixes order (CMD before TXT, EINT before EVAL), not in parameter
    // order.
    enableByPrefix(
        Forme, {FechaCMD, FechaTXT, FechaEINT, FechaEVAL, FechaEDAT, FechaCHK, FechaESEL, FechaCMB, FechaOPT, FechaLBL},
        false);
}

void Enabled_Objectos_FALSE(QWidget *Forme, bool AbreTXT, bool AbreCMD, bool AbreEVAL, bool AbreEINT, bool AbreEDAT,
                            bool AbreCHK, bool AbreESEL, bool AbreCMB, bool AbreOPT, bool AbreLBL) {
    // Same reordering as Enabled_Objectos, but enabling.
    enableByPrefix(
        Forme, {AbreCMD, AbreTXT, AbreEINT, AbreEVAL, AbreEDAT, AbreCHK, AbreESEL, AbreCMB, AbreOPT, AbreLBL}, true);
}

void CarregarFontes(QComboBox *cmb_Combo) {
    if (!cmb_Combo)
        return;
    // Clearing first keeps a second call from doubling the list.
    cmb_Combo->clear();
    cmb_Combo->addItems(QFontDatabase::families());
    const QString proposed = QStringLiteral("Times New Roman");
    // An editable drop-down takes the text even when no such family is installed.
    if (cmb_Combo->isEditable()) {
        cmb_Combo->setEditText(proposed);
        return;
    }
    int index = cmb_Combo->findText(proposed);
    if (index < 0)
        index = cmb_Combo->findText(QStringLiteral("Liberation Serif"));
    cmb_Combo->setCurrentIndex(index); // -1: nothing selected
}

void Imagem_Ajustrar(QLabel *ImgImagemm, qint32 lngAltura_Max, qint32 lngLargura_Max) {
    // The wait cursor lasts for the call. On an error it is restored before the message box, so
    // the box is not shown under a busy cursor.
    ui::WaitCursor wait;
    try {
        if (!ImgImagemm)
            objectNotSet();
        QLabel &image = *ImgImagemm;
        // Scaling off and on: the label takes its picture's own size.
        image.setScaledContents(false);
        const QPixmap picture = image.pixmap();
        QSize natural = image.size();
        if (!picture.isNull())
            natural = picture.deviceIndependentSize().toSize();
        image.setScaledContents(true);
        // Hidden while it is sized, and shown again only when no error occurs.
        image.hide();
        // Rounds a twips size to whole pixels and back, so fitPictureSize sees the size the label
        // can really take and stops once a step no longer changes it.
        const auto hold = [&image](ui::TwipsSize t) {
            return ui::TwipsSize{ui::twipsToPixelsX(t.width, &image) * ui::twipsPerPixelX(&image),
                                 ui::twipsToPixelsY(t.height, &image) * ui::twipsPerPixelY(&image)};
        };
        const ui::TwipsSize naturalTwips{natural.width() * ui::twipsPerPixelX(&image),
                                         natural.height() * ui::twipsPerPixelY(&image)};
        const ui::TwipsSize fitted = ui::fitPictureSize(naturalTwips, lngAltura_Max, lngLargura_Max, hold);
        // The label is resized in whole pixels from the fitted twips.
        image.resize(ui::twipsToPixelsX(fitted.width, &image), ui::twipsToPixelsY(fitted.height, &image));
        image.show();
    } catch (const Error &e) {
        wait.restore();
        ui::messageBox(e.description(), ui::mb::OKOnly);
    }
}

void AlterarCaptions(QAbstractButton *cmdBotao, int intBotaoRato) {
    // Only the right button acts, so a null button with any other button number returns without
    // error.
    if (intBotaoRato != 2)
        return;
    if (!cmdBotao)
        objectNotSet();
    // The arguments are the prompt, the title, the current caption as the default answer, and the
    // button's window as owner.
    const QString answer = ui::inputBox(QStringLiteral("Nome do Botão seleccionado"),
                                        QStringLiteral("Alteração de Nomes"), cmdBotao->text(), cmdBotao->window());
    if (text::isBlank(answer))
        return; // blanks only, or cancelled
    cmdBotao->setText(answer);
    // The section is the window formOf finds, so for a button in an MDI child it is the child's
    // name. The caption is already set even when the save then fails.
    if (!ui::saveSetting(formOf(cmdBotao)->objectName(), cmdBotao->objectName(), answer))
        throw Error(errors::PermissionDenied, QStringLiteral("Não foi possível guardar o nome do botão"));
}

} // namespace Gerex

namespace Tessun {

void FormAlwaysOnTop(QWidget *mForm) {
    if (!mForm)
        objectNotSet();
    const QString section = mForm->objectName();
    const int x = storedTwips(section, QStringLiteral("X"));
    const int y = storedTwips(section, QStringLiteral("Y"));
    // Rounds to a whole divisor: a stored X of 1500 with 15 twips per pixel places the window at x
    // 100.
    const int perPixelX = int(std::lround(ui::twipsPerPixelX(mForm)));
    const int perPixelY = int(std::lround(ui::twipsPerPixelY(mForm)));
    if (perPixelX == 0 || perPixelY == 0)
        throw Error(errors::DivisionByZero);
    const QPoint place(x / perPixelX, y / perPixelY); // whole pixels, the remainder dropped

    // For an MDI child, the sub-window frame takes the flag and the move, so the place is inside
    // the MDI area.
    if (QMdiSubWindow *sub = subWindowOf(mForm)) {
        const bool visible = sub->isVisible();
        // Changing window flags hides a widget in Qt, which is why visibility is read first and
        // the window is shown again.
        sub->setWindowFlags(sub->windowFlags() | Qt::WindowStaysOnTopHint);
        sub->move(place);
        if (visible)
            sub->show();
        return;
    }
    QWidget *window = mForm->window();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->move(place);
    if (visible)
        window->show();
}

// A ReportListView gets its own full-row setting, any other QAbstractItemView selects whole rows,
// and other widgets (null included) are left alone.
void RowListview(QWidget *hWnd) {
    if (auto *list = qobject_cast<ui::ReportListView *>(hWnd))
        list->setFullRowSelect(true);
    else if (auto *view = qobject_cast<QAbstractItemView *>(hWnd))
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
}

} // namespace Tessun

} // namespace zp
