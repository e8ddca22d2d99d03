#pragma once
// Cleaning of file names typed by the user.

#include <QString>

namespace zp::Gerex {

// Removes | \ / < > : ? (and * unless blnIgnoraAsteristico) and control
// characters (below 32). A blank result, ".", or ".." gives "", so the name can
// never lead out of its folder. The cleaned name is written back and returned.
QString Valida_Nome_Ficheiro(QString &strNomeFicheiro, bool blnIgnoraAsteristico);
QString Valida_Nome_Ficheiro(const QString &strNomeFicheiro, bool blnIgnoraAsteristico);

} // namespace zp::Gerex
