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

// Every CR and LF becomes one blank, then the text is trimmed of blanks.
// A text over 32,767 characters throws Overflow.
QString StripVBCRLFString(const QString &xString);

} // namespace zp::Tessun

namespace zp::Gerex {

// strString with every strTipoCaracter (one character, exact) replaced by
// strTipoCaracterSubstituir; "" for a blank text. Defaults: grave accent -> apostrophe.
QString Tirar_Letras_e_Substituir_str(const QString &strString, const QString &strTipoCaracter = QStringLiteral("`"),
                                      const QString &strTipoCaracterSubstituir = QStringLiteral("'"));

// Each CR and LF becomes one space; the length never changes.
QString Tira_Enter_Texto_str(const QString &strTexto);

// strString without every character equal to strTipoEspaco (one character,
// exact; an empty or longer one changes nothing); "" for a blank text.
QString Tirar_Espacos_str(const QString &strString, const QString &strTipoEspaco = QStringLiteral(" "));

// Each piece of strString that equals strPalavra in upper case becomes
// strPalavraSubstituta, left to right without overlapping, also inside longer
// words. strPalavra is written back in upper case; "" for a blank text; an
// empty strPalavra gives the text unchanged.
QString Tirar_Palavras_str(const QString &strString, QString &strPalavra, const QString &strPalavraSubstituta);

// The text trimmed of blanks at both ends, without every ".".
QString TiraPontos(const QString &strContaCP);

// The digits of strConteudo in their order.
QString Tira_Letras_dos_Numeros(const QString &strConteudo);

// How many characters of strTexto equal strLetra_a_Contar in upper case. A
// blank letter gives 0 and stays as it is; otherwise it is written back in
// upper case, and one longer than one character counts 0.
qint32 ContaLetras_lng(const QString &strTexto, QString &strLetra_a_Contar);

} // namespace zp::Gerex
