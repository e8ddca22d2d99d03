#pragma once
// Folder paths: their last part, their folder part, and one new folder.
//
// Without a separator given, "\" and "/" both separate (the last of either
// counts), so Windows-style texts and Linux paths both work; a separator
// given matches exactly, and only one of exactly one character can match.

#include <QString>

namespace zp::Gerex {

// Creates the one folder (never its missing parents). False, creating
// nothing, when a folder or file of that name exists or creation fails.
bool Cria_Directorio(const QString &strCaminho_Directorio);

// The part after the last separator ("" when the path ends in one; the whole
// text without one); a blank text is returned unchanged.
QString Nome_do_Ficheiro_str(const QString &strCaminhoCompleto);

// The part after the last separator: the last folder of a folder path, the
// file name of a file path. The whole text without a separator; "" when it
// ends in one, and for a blank text.
QString Directorio_Actual(const QString &strCaminho_Completo);
QString Directorio_Actual(const QString &strCaminho_Completo, const QString &strSeparador_);

// The part up to and including the last separator; "" without one and for a
// blank text.
QString Directorio_Completo(const QString &strCaminho_Completo);
QString Directorio_Completo(const QString &strCaminho_Completo, const QString &strSeparador_);

} // namespace zp::Gerex
