/*
 * Implements the rules applied to the equivalence dialog's fields and the folder a save makes.
 * applyFieldRule dispatches on the field, using the fieldrules helpers or Valida_Nome_Ficheiro.
 * folderRefusal and createEquivalenceFolder both classify the folder through fs::folderForm, so
 * only an absolute folder is ever made.
 */
#include "network/equivalencefields.h"

#include "common/text/filenames.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QFileInfo>

namespace zp::network {

namespace fieldrules {

QString codigo(const QString &text) { return Tessun::Zerar(text, 4, QString(), true); }

// A blank text stays as it is and gets no "/"; for example "/srv/in" becomes "/srv/in/".
QString directorio(const QString &text) {
    if (text::isBlank(text) || text.endsWith(u'/') || text.endsWith(u'\\'))
        return text;
    return text + u'/';
}

QString folderToCreate(const QString &directorio) {
    if (directorio.endsWith(u'/') || directorio.endsWith(u'\\'))
        return directorio.left(directorio.size() - 1);
    return directorio;
}

} // namespace fieldrules

QString applyFieldRule(const EquivalenceKind &kind, EquivalenceField field, const QString &text) {
    switch (field) {
    case EquivalenceField::CodigoBVX: return fieldrules::codigo(text);
    case EquivalenceField::Directorio: return fieldrules::directorio(text);
    // Only the base name follows the kind's asterisk flag; the extension never keeps one.
    case EquivalenceField::NomeFicheiro: return Gerex::Valida_Nome_Ficheiro(text, kind.baseNameKeepsAsterisk);
    case EquivalenceField::NomeFicheiro_Extensao: return Gerex::Valida_Nome_Ficheiro(text, false);
    }
    // Reached only for a value outside the four fields; the text is returned unchanged.
    return text;
}

QString folderRefusal(const QString &directorio) {
    const QString shown = directorio.trimmed();
    // The form is judged on the untrimmed text; only the message shows it trimmed.
    switch (fs::folderForm(directorio)) {
    case fs::FolderForm::Blank:
    case fs::FolderForm::Absolute: return QString();
    case fs::FolderForm::WindowsForm:
        return QStringLiteral("O directório \"%1\" está escrito à maneira do Windows (com letra de unidade ou "
                              "\"\\\"): o Controlador de Ficheiros não o aceita.\nIndique o caminho completo "
                              "da pasta, começado por \"/\".")
            .arg(shown);
    case fs::FolderForm::Relative:
        return QStringLiteral("O directório \"%1\" não é um caminho completo: o Controlador de Ficheiros não o "
                              "aceita.\nIndique o caminho completo da pasta, começado por \"/\".")
            .arg(shown);
    }
    return QString();
}

bool createEquivalenceFolder(const QString &directorio) {
    const QString folder = fieldrules::folderToCreate(directorio);
    // Form is judged on the text as given, so a relative or Windows-form folder returns false with
    // nothing made.
    if (text::isBlank(folder) || fs::folderForm(directorio) != fs::FolderForm::Absolute)
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    // mkdir makes one level only, so a missing parent makes it fail and the failure is logged.
    if (QDir().mkdir(folder))
        return true;
    log::warning(zpNetwork, QStringLiteral("The folder %1 could not be made").arg(folder));
    return false;
}

} // namespace zp::network
