#pragma once
// Small window routines shared by the windows: select-all, centring, the
// folder picker, frame switching and the loaded-window test.

#include <QString>
#include <functional>

class QWidget;

namespace zp::Tessun {

// Gives the control the focus and selects its whole text, letting pending
// events run before and after each step. Failures are ignored.
void Sel(QWidget *hWnd);

// Always false: the program never runs in a designer.
bool ISDesign();

// Centres a window on its screen, or over ParentForm (outer frames). Throws
// zp::Error 91 when FormX is null.
void CenterForm(QWidget *FormX, QWidget *ParentForm = nullptr);

// Shows the folder picker (file-system folders only) with the prompt as its
// title, owned by lngHwnd; returns the chosen folder's path, "" when
// cancelled or on any failure. It opens at startFolder (the folder in the
// caller's box) when that folder exists, else at the home folder. The
// picker is a modal dialog (objectName "BrowseForFolder") run through
// zp::ui::execDialog, so a test answers it with a DialogScript.
QString BrowseForFolder(QWidget *lngHwnd, const QString &strPrompt, const QString &startFolder = QString());

// Enables or disables every control of frmForm placed directly in a
// container named like fraFrame, except those whose Tag is "0".
void EnableFrame(QWidget *frmForm, QWidget *fraFrame, bool blnValue);

} // namespace zp::Tessun

namespace zp::Gerex {

// Upper-cases and trims strNomeForm (written back); true when a loaded
// window (visible or not, MDI children included) has that name, ignoring case.
bool IsLoaded(QString &strNomeForm);

} // namespace zp::Gerex

namespace zp::ui {

// The first loaded window (as IsLoaded counts them: top-level windows, MDI
// sub-windows and the widgets inside them, hidden ones too) whose objectName,
// upper-cased, equals upperName; nullptr when none.
QWidget *findLoadedWindow(const QString &upperName);

// A window closed as unloaded: no longer found by IsLoaded, until shown again.
void markUnloaded(QWidget *window);

// Makes a text box (QLineEdit, spin box, editable combo box, text edit) call
// Tessun::Sel on itself each time it gets the focus.
void selectAllOnFocus(QWidget *textBox);

} // namespace zp::ui
