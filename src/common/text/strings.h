#pragma once
// Padding, splitting, look-up and cleaning of texts. Blank means empty or only
// spaces (32); trimming removes leading and trailing spaces only.

#include <QString>
#include <QStringList>

namespace zp::text {

bool isBlank(const QString &text);
QString trimBlanks(const QString &text);
// Upper case character by character (QChar::toUpper), so the length never changes.
QString upperPerChar(const QString &text);

} // namespace zp::text

namespace zp::Tessun {

// Texto trimmed and filled to Nchar characters with the first character of
// Caracter, on the left when blnZerarEsquerda. Never cuts: a longer text
// raises Nchar to its length. Empty Caracter becomes "0". Nchar and Caracter
// are written back. A trimmed text over 32,767 characters throws Overflow.
QString Zerar(const QString &Texto, int &Nchar, QString &Caracter, bool blnZerarEsquerda = true);
// Same, for callers that keep no variables for the width and fill.
QString Zerar(const QString &Texto, int Nchar, const QString &Caracter = QString(), bool blnZerarEsquerda = true);

// Splits SString at sChar (trimmed; must not be blank) into ARR, each piece
// trimmed, empty pieces kept; no separator gives the whole text trimmed.
// Always true (a blank separator throws InvalidProcedureCall).
bool StripString(const QString &SString, const QString &sChar, QStringList &ARR);

// The text of the first entry of a key:text list ("k:t;k:t;") whose key equals
// Chave ignoring case; "" when none. An entry without ":" throws
// InvalidProcedureCall; a list over 32,767 characters throws Overflow.
QString eselChave(const QString &Chave, const QString &Lista);

// The non-empty pieces of StringToStrip between occurrences of Character
// (exact, untrimmed), into aReturn; false (and one empty element) for a blank
// text. An empty separator gives the whole text as the only piece.
bool FastStripString(const QString &StringToStrip, const QString &Character, QStringList &aReturn);

} // namespace zp::Tessun

namespace zp::Gerex {

// strString with every strTipoCaracter (one character, exact) replaced by
// strTipoCaracterSubstituir; "" for a blank text. Defaults: grave accent -> apostrophe.
QString Tirar_Letras_e_Substituir_str(const QString &strString,
                                      const QString &strTipoCaracter = QStringLiteral("`"),
                                      const QString &strTipoCaracterSubstituir = QStringLiteral("'"));

// Each CR and LF becomes one space; the length never changes.
QString Tira_Enter_Texto_str(const QString &strTexto);

} // namespace zp::Gerex
