#pragma once
// Qt's own texts (the folder picker, print and save dialogs, context menus) in
// Portuguese. Qt 6.4 ships its base catalogue in Brazilian Portuguese only
// (qtbase_pt_BR); the texts this program gives itself stay as they are.

#include <QString>

namespace zp::ui {

// Installs Qt's Portuguese catalogue from the folder (Qt's translations folder
// when empty). False, with nothing changed, when the catalogue is absent.
// Installing twice does nothing more.
bool installQtTranslations(const QString &folder = QString());

} // namespace zp::ui
