#pragma once
// Qt's own texts (the folder picker, print and save dialogs, context menus) in
// Portuguese. Qt 6.4 ships its base catalogue in Brazilian Portuguese only
// (qtbase_pt_BR), so a small table of the program's own, installed above it,
// gives the European forms of the texts the program's windows show ("ficheiro",
// "Guardar", "Eliminar") and the few the catalogue lacks (the file dialog's
// "Folder" type). The texts this program gives itself stay as they are.

#include <QDateTime>
#include <QLocale>
#include <QString>

class QFileDialog;

namespace zp::ui {

// Installs Qt's Portuguese catalogue from the folder (Qt's translations folder
// when empty) and the European table above it. False, with nothing changed,
// when the catalogue is absent. Installing twice does nothing more.
bool installQtTranslations(const QString &folder = QString());

// The European Portuguese text the table gives for a Qt text ("" when the
// table has none).
QString europeanText(const char *context, const char *sourceText, const char *disambiguation = nullptr);

// The locale the program formats dates and numbers with: Portuguese
// (Portugal) when the system's is C/POSIX (no LANG set), else the system's.
QLocale programLocale(const QLocale &system);
// Makes programLocale(QLocale::system()) the default locale (QLocale()).
void useProgramLocale();

// The locale's short date form with a four-digit year ("dd/MM/yyyy" where
// pt_PT's own is "dd/MM/yy"): a two-digit year in a log is ambiguous.
QString shortDateFormat(const QLocale &locale = QLocale());
// The locale's long time form without the time zone ("HH:mm:ss").
QString longTimeFormat(const QLocale &locale = QLocale());
// A date as the program shows it: the short date form above.
QString shownDate(const QDate &date, const QLocale &locale = QLocale());
// The general date and time: the short date and the long time
// ("15/12/2026 13:17:05").
QString shownDateTime(const QDateTime &when, const QLocale &locale = QLocale());

// The file dialog's modification dates in the program's locale (Qt writes them
// in the system's, English under C), the year with four digits. Call before
// the dialog is shown.
void useProgramDates(QFileDialog &dialog);

} // namespace zp::ui
