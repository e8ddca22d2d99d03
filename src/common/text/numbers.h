#pragma once
// Number texts: rounding, fixed-width formatting and reading, independent of
// the regional settings ("," between groups of three, "." before decimals).

#include "common/text/currency.h"

#include <QString>
#include <QVariant>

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

// True for the whole-number types of QMetaType (of 8 to 64 bits, signed or
// not; not a Boolean).
bool isWholeNumberType(int typeId);

// True when the variant holds a number of a numeric type (not a Boolean,
// not a text).
bool isNumberType(const QVariant &value);

// A double as the decimal it shows (its shortest exact text, so 1.005 is
// 1.005), rounded to `decimals` decimals with halves away from zero: the
// integer digits grouped in threes with groupSeparator (none when empty),
// then decimalSeparator and the decimals. A value that rounds to zero has no
// minus sign. With alwaysSeparator the decimal separator is written also when
// there are no decimals. NaN and infinities give "".
QString decimalText(double value, int decimals, const QString &groupSeparator, const QString &decimalSeparator,
                    bool alwaysSeparator);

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
QString FDNum(Currency Numero, int NumDec, int Align = 0, int MCompRet = 0, const QString &SMil = QString(),
              const QString &SDec = QString());

// Shortest decimal text of a value (1234.5, -0.25, 12, 0).
QString CurToSQL(Currency curValue);

// Numero rounded to a whole number, halves away from zero, then its units
// digit set to 0: towards zero when UpDown is below 1, else ten further from
// zero (also when the units digit already was 0). Throws Overflow at the ends
// of the currency range.
Currency ArredondaDez(Currency Numero, int UpDown);

// True 1, False 0.
int BoolToInt(bool MValor);
// 1 True, 0 False; any other value shows "Esta Função só deve ser utilizada
// com valores de 1 e 0" and gives False.
bool IntToBool(int MValor);

} // namespace zp::Tessun

namespace zp::Gerex {

// VarTexto (a number, or a text that reads wholly as a number written with
// "," between groups and "." before decimals, such as "1,234.5") as a number
// text with lngCasaDecimais decimals (1..10; 0 or any other count gives none
// and no point), grouped in threes with "," when blnComSeparaMilhares. A value
// that is no number is written back as the number 0 and formatted as 0.
QString Formata_Texto_Valor(QVariant &VarTexto, qint32 lngCasaDecimais, bool blnComSeparaMilhares);

// strValor completed to six decimals: the characters after the last
// non-digit count as decimals ("12,5" -> "12,500000", "12." -> "12.000000");
// a text of digits, alone or after a leading sign, gets "." and six zeros;
// six or more decimals stay. Written back and returned.
QString AcertaDecimais(QString &strValor);

// dblValor with lngDecimais decimals (0..6; any other count gives 0), grouped
// in threes with strSeparador_Grupos (none when empty); strSeparador_Decimas
// is always written, also after a whole number.
QString FormatValores_str(double dblValor, int lngDecimais, const QString &strSeparador_Decimas,
                          const QString &strSeparador_Grupos);

} // namespace zp::Gerex

namespace zp::MainMod {

// Drops every character equal to sepMilhar, turns every character equal to
// sepDecimal into ".", and reads the number at the start of what remains
// (text::readCurrency). A value outside the currency range gives 0.
Currency Texto_Para_Valor_cur(const QString &texto, const QString &sepMilhar, const QString &sepDecimal);

} // namespace zp::MainMod
