#pragma once
// Routines on whole windows and groups of controls: closing and enabling a
// loaded window by name, enabling or disabling controls by their name's
// prefix, the screen fonts in a drop-down, shrinking a picture to fit, renaming
// a button, a window always on top at its stored place, full-row selection.
//
// A window's controls are its descendants that have an objectName, except
// those inside another window (a dialog or an MDI sub-window) within it.

#include <QString>
#include <QtGlobal>
#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QWidget;

namespace zp::Gerex {

// Upper-cases and trims strNomeForm (written back) and closes the first
// loaded window of that name through its own close, which may refuse; a
// window closed is no longer loaded (IsLoaded false). No such window: nothing.
void Form_Fecha(QString &strNomeForm);

// Normalises strNomeForm as Form_Fecha does and sets the enabled state of
// the first loaded window of that name. Always returns false.
bool Enabled_FORM(QString &strNomeForm, bool blnEnabled_Form);

// Disables every control of Forme whose name starts (ignoring case) with a
// prefix whose flag is true: CMD, TXT, EINT, EVAL, EDAT, CHK, ESEL, CMB, OPT,
// LBL. Labels are left alone by default.
void Enabled_Objectos(QWidget *Forme, bool FechaTXT = true, bool FechaCMD = true, bool FechaEVAL = true,
                      bool FechaEINT = true, bool FechaEDAT = true, bool FechaCHK = true, bool FechaESEL = true,
                      bool FechaCMB = true, bool FechaOPT = true, bool FechaLBL = false);

// The same, enabling; labels included by default.
void Enabled_Objectos_FALSE(QWidget *Forme, bool AbreTXT = true, bool AbreCMD = true, bool AbreEVAL = true,
                            bool AbreEINT = true, bool AbreEDAT = true, bool AbreCHK = true, bool AbreESEL = true,
                            bool AbreCMB = true, bool AbreOPT = true, bool AbreLBL = true);

// Fills the drop-down with the screen's font families and proposes "Times
// New Roman": an editable drop-down gets that text; a list-only one selects
// it, or "Liberation Serif" (its metric twin) when it is missing, else nothing.
void CarregarFontes(QComboBox *cmb_Combo);

// Sizes a label that scales its picture (outside any layout) to fit the
// maximum height and width in twips (height first): from the picture's own
// size, 20% steps down until it fits, one 20% step back, then 1% steps down
// until it fits. On a failure it shows the error's description in a message
// box; the label then stays hidden.
void Imagem_Ajustrar(QLabel *ImgImagemm, qint32 lngAltura_Max, qint32 lngLargura_Max);

// With intBotaoRato 2 (the right mouse button), asks for the button's new
// caption ("Nome do Botão seleccionado", "Alteração de Nomes") and, when the
// answer is not blank, sets it and stores it: section = the name of the
// button's window, key = the button's name. Throws zp::Error 91 for a null
// button, 70 when the store cannot be written.
void AlterarCaptions(QAbstractButton *cmdBotao, int intBotaoRato);

} // namespace zp::Gerex

namespace zp::Tessun {

// Keeps the window above the others (Qt::WindowStaysOnTopHint) and moves it
// to the place stored under its name (keys "X" and "Y", twips, "0" when
// missing), in whole pixels; a visible window is shown again. An MDI child
// gets both on its sub-window. A stored value that is not a number throws
// zp::Error 13. On Wayland the stacking and the place are left to the
// compositor.
void FormAlwaysOnTop(QWidget *mForm);

// Full-row selection on a list view (its other settings kept): a
// ui::ReportListView highlights whole rows; another item view selects rows.
void RowListview(QWidget *hWnd);

} // namespace zp::Tessun

namespace zp::ui {

// A size in twips.
struct TwipsSize {
    double width = 0;
    double height = 0;
    bool operator==(const TwipsSize &) const = default;
};

// The size Imagem_Ajustrar gives a picture of size natural. hold gives the
// size the control keeps when given a size (its pixel rounding). A pass of
// steps ends when the size fits, when a step changes neither size, or after
// its first step when a maximum is 0 or below.
TwipsSize fitPictureSize(TwipsSize natural, double maxHeight, double maxWidth,
                         const std::function<TwipsSize(TwipsSize)> &hold);

} // namespace zp::ui
