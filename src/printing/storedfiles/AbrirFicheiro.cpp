/*
 * Restores the file stored with one record into a new private folder and returns its path,
 * read-only. The record number and the plain name are checked first; then a fresh temporary folder
 * is made under the per-user runtime folder, ExportFile writes the restored file into it, and the
 * entry whose name matches the restored form of strFicheiroNome is set to mode 0400. Every early
 * return lets QTemporaryDir remove the folder with whatever it holds; only a successful match
 * keeps it.
 */
#include "printing/storedfiles/AbrirFicheiro.h"

#include "platform/core/log.h"
#include "printing/storedfiles/cImportExportFilesDB.h"
#include "printing/storedfiles/storedarchive.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zp::Gerex {

namespace {

// A single path component with no NUL: "a/b.txt", "..\\x" and "" all give false, so only a name
// that could sit inside one folder is compared.
bool isPlainFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

QString AbrirFicheiro(db::Connection &ConnDB, QWidget *Formmy, bool &blnVaiBaseDados, const QString &strFicheiroNome,
                      const QString &strFicheiroCaminho, const QString &strTabela, const QString &strNomeCampo,
                      int lngNumRegisto) {
    Q_UNUSED(Formmy);
    Q_UNUSED(strFicheiroCaminho);
    // Set before any check, so the caller sees it even when "" is returned.
    blnVaiBaseDados = lngNumRegisto > 0;
    if (lngNumRegisto <= 0 || !isPlainFileName(strFicheiroNome))
        return QString();
    // Qt creates the runtime folder 0700 for its user when it is missing.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    // The trailing XXXXXX becomes a unique suffix; the folder is removed on destruction unless
    // auto-remove is turned off.
    QTemporaryDir folder(QDir(runtime).filePath(QStringLiteral("zpontivo-XXXXXX")));
    if (!folder.isValid()) {
        log::warning(zpPrinting(), QStringLiteral("AbrirFicheiro: %1").arg(folder.errorString()));
        return QString();
    }
    cImportExportFilesDB files;
    if (!files.ExportFile(ConnDB, strTabela, strNomeCampo, QStringLiteral("NumRegisto = ?"), folder.path(),
                          {lngNumRegisto}))
        return QString();
    // The file was restored under its restore name (no leading dot...).
    const QString wanted = storedfiles::restoredName(strFicheiroNome);
    const QStringList restored = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : restored) {
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = QDir(folder.path()).filePath(name);
        // If the mode cannot be set, returning here removes the folder and the file with it.
        if (!QFile::setPermissions(path, QFile::ReadOwner))
            return QString();
        // From here the folder outlives this call; removing it is left to whoever uses the
        // returned path.
        folder.setAutoRemove(false);
        return path;
    }
    return QString();
}

} // namespace zp::Gerex
