#pragma once
// Number texts: rounding, fixed-width formatting and reading, independent of
// the regional settings ("," between groups of three, "." before decimals).

#include "common/text/currency.h"

#include <QString>

namespace zp::text {

// Reads the number at the start of a text: blanks, tabs and line feeds anywhere
// are ignored; an optional sign, digits with at most one ".", an optional
// exponent ("E" or "D", either case, optional sign, digits), up to the first
// character that fits none of these; a leading "&H" / "&O" reads a hexadecimal /
// octal whole number. A text without digits, or a number beyond the range of
// a double, gives 0.
double readNumber(const QString &text);

// The same reading, exact and converted to currency (four decimals, an exact
// half to the even digit). A value outside the currency range gives 0 and
// *inRange = false.
Currency readCurrency(const QString &text, bool *inRange = nullptr);

} // namespace zp::text

namespace zp::Tessun {

// Num rounded to NumCasas (0..4) decimals, halves away from zero. Outside 0..4
// it shows "O Número de casas Decimais tem que ser  entre (0 e 4)" and gives 0.
// Comp 0 becomes 12 (written back); a negative Comp throws InvalidProcedureCall.
Currency Arredonda(Currency Num, int NumCasas, int &Comp);
Currency Arredonda(Currency Num, int NumCasas, int &&Comp = 0);

// Numero as a number text in a field of 8 (MCompRet 1), 14 (2) or 18 (3)
// characters, left-aligned (Align 1) or right-aligned (Align 2), cut to the
// field when longer; any other MCompRet gives "". Defaults written back:
// blank SMil -> ",", blank SDec -> ".", Align 0 -> 1, MCompRet 0 -> 3,
// NumDec clamped to 0..6. SMil "SSM" means no thousands separator.
QString FDNum(Currency Numero, int &NumDec, int &Align, int &MCompRet, QString &SMil, QString &SDec);
// Same, for callers that keep no variables for the arguments.
QString FDNum(Currency Numero, int NumDec, int Align = 0, int MCompRet = 0,
              const QString &SMil = QString(), const QString &SDec = QString());

// Shortest decimal text of a value (1234.5, -0.25, 12, 0).
QString CurToSQL(Currency curValue);

} // namespace zp::Tessun

namespace zp::MainMod {

// Drops every character equal to sepMilhar, turns every character equal to
// sepDecimal into ".", and reads the number at the start of what remains
// (text::readCurrency). A value outside the currency range gives 0.
Currency Texto_Para_Valor_cur(const QString &texto, const QString &sepMilhar, const QString &sepDecimal);

} // namespace zp::MainMod
