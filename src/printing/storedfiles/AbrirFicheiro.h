#pragma once
// Gerex::AbrirFicheiro: restores the file stored with a numbered record into
// a private folder, read-only, and gives its path.

#include "platform/db/connection.h"

#include <QString>

class QWidget;

namespace zp::Gerex {

// blnVaiBaseDados becomes lngNumRegisto > 0. With a record number, restores
// the file of the row "NumRegisto = lngNumRegisto" of strTabela.strNomeCampo
// into a new folder of its own under the per-user runtime folder (mode 0700)
// and, when the restored file is strFicheiroNome (a plain file name, matched
// ignoring case), makes it read-only for its owner (0400) and returns its
// path. Otherwise "" (and the new folder is removed). Opens nothing; Formmy
// and strFicheiroCaminho are not read. What ExportFile throws reaches the
// caller.
QString AbrirFicheiro(db::Connection &ConnDB, QWidget *Formmy, bool &blnVaiBaseDados, const QString &strFicheiroNome,
                      const QString &strFicheiroCaminho, const QString &strTabela, const QString &strNomeCampo,
                      int lngNumRegisto);

} // namespace zp::Gerex
