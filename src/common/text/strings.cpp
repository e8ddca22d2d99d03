/*
 * Text helpers built on three space-only primitives in zp::text: isBlank, trimBlanks and
 * upperPerChar. Tessun pads, splits, looks up key:text entries and flattens line breaks. Gerex
 * replaces, removes and counts characters or words. Tab and other white space are never treated as
 * blanks. Texts above 32,767 characters raise Overflow where a function checks the limit, and bad
 * separators or list entries raise InvalidProcedureCall.
 */
#include "common/text/strings.h"

#include "platform/error.h"

namespace zp {

namespace {

// Longest text accepted by the functions that check length.
constexpr qsizetype MaxShortLength = 32767;

[[noreturn]] void invalidArgument() { throw Error(errors::InvalidProcedureCall); }

} // namespace

namespace text {

bool isBlank(const QString &text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// Two indexes close in from both ends, so an all-blank text gives begin == end and returns "".
QString trimBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString upperPerChar(const QString &text) {
    QString out(text);
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

} // namespace text

namespace Tessun {

// Once Nchar has been raised, it is at least the trimmed length, so the fill count is never
// negative. For example, " 42 " with Nchar 5 and fill "0" on the left gives "00042". With Nchar 1
// it gives "42" and writes 2 back.
QString Zerar(const QString &Texto, int &Nchar, QString &Caracter, bool blnZerarEsquerda) {
    if (Caracter.isEmpty())
        Caracter = QStringLiteral("0");
    const QString trimmed = text::trimBlanks(Texto);
    if (trimmed.size() > MaxShortLength)
        throw Error(errors::Overflow);
    if (trimmed.size() > Nchar)
        Nchar = int(trimmed.size());
    const QString fill(Nchar - trimmed.size(), Caracter.at(0));
    return blnZerarEsquerda ? fill + trimmed : trimmed + fill;
}

// Copies Caracter so the overload that writes back can change the copy without touching the
// caller's constant.
QString Zerar(const QString &Texto, int Nchar, const QString &Caracter, bool blnZerarEsquerda) {
    QString fill = Caracter;
    return Zerar(Texto, Nchar, fill, blnZerarEsquerda);
}

// For example, "a ; b;" split at " ; " (trimmed to ";") gives "a", "b" and "". The trailing
// separator leaves an empty last piece.
bool StripString(const QString &SString, const QString &sChar, QStringList &ARR) {
    const QString separator = text::trimBlanks(sChar);
    if (separator.isEmpty())
        invalidArgument();
    ARR.clear();
    if (!SString.contains(separator)) {
        ARR.append(text::trimBlanks(SString));
        return true;
    }
    const QStringList pieces = SString.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    ARR.reserve(pieces.size());
    for (const QString &piece : pieces)
        ARR.append(text::trimBlanks(piece));
    return true;
}

// Every entry is parsed before any key is compared. An entry without ":" throws even when an
// earlier entry would have matched. Only the first ":" splits an entry, so the text part may
// contain ":". Anything after the last ";" is never read. For example, key "b" in "A:x;B:y:z;"
// gives "y:z".
QString eselChave(const QString &Chave, const QString &Lista) {
    if (Lista.isEmpty())
        return QString();
    if (Lista.size() > MaxShortLength)
        throw Error(errors::Overflow);

    struct Entry {
        QString key, text;
    };
    std::vector<Entry> entries;
    qsizetype start = 0;
    for (qsizetype end = Lista.indexOf(QLatin1Char(';')); end >= 0; end = Lista.indexOf(QLatin1Char(';'), start)) {
        const QString entry = Lista.mid(start, end - start);
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            invalidArgument();
        entries.push_back({entry.left(colon), entry.mid(colon + 1)});
        start = end + 1;
    }

    const QString wanted = text::upperPerChar(Chave);
    for (const Entry &entry : entries)
        if (text::upperPerChar(entry.key) == wanted)
            return entry.text;
    return QString();
}

// An element is appended only when the last one is non-empty, so an empty piece is overwritten by
// the next piece. For example, "a,,b" at "," goes "a", then "a","", then "a","b". A separator at
// the very end adds no piece.
bool FastStripString(const QString &StringToStrip, const QString &Character, QStringList &aReturn) {
    aReturn = QStringList{QString()};
    if (text::isBlank(StringToStrip))
        return false;
    if (Character.isEmpty()) {
        aReturn.last() = StringToStrip;
        return true;
    }
    qsizetype pos = 0;
    while (pos < StringToStrip.size()) {
        const qsizetype found = StringToStrip.indexOf(Character, pos, Qt::CaseSensitive);
        const QString piece = StringToStrip.mid(pos, found < 0 ? -1 : found - pos);
        if (!aReturn.last().isEmpty())
            aReturn.append(QString());
        aReturn.last() = piece;
        if (found < 0)
            break;
        pos = found + Character.size();
    }
    return true;
}

// "x\r\ny" becomes "x  y": each of CR and LF gives its own blank, and only the blanks at the ends
// are trimmed.
QString StripVBCRLFString(const QString &xString) {
    if (xString.size() > MaxShortLength)
        throw Error(errors::Overflow);
    QString out = xString;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text::trimBlanks(out);
}

} // namespace Tessun

namespace Gerex {

// The replacement may be of any length. An empty one deletes every occurrence of the target
// character.
QString Tirar_Letras_e_Substituir_str(const QString &strString, const QString &strTipoCaracter,
                                      const QString &strTipoCaracterSubstituir) {
    if (text::isBlank(strString))
        return QString();
    if (strTipoCaracter.size() != 1)
        return strString;
    const QChar target = strTipoCaracter.at(0);
    QString out;
    out.reserve(strString.size());
    for (QChar c : strString) {
        if (c == target)
            out += strTipoCaracterSubstituir;
        else
            out += c;
    }
    return out;
}

QString Tira_Enter_Texto_str(const QString &strTexto) {
    QString out(strTexto);
    for (QChar &c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

QString Tirar_Espacos_str(const QString &strString, const QString &strTipoEspaco) {
    if (text::isBlank(strString))
        return QString();
    if (strTipoEspaco.size() != 1)
        return strString;
    QString out = strString;
    out.remove(strTipoEspaco.at(0));
    return out;
}

// Matching is done on an upper-case copy, which has the same length, so its positions line up with
// strString. Unmatched characters are copied from the original and keep their case. For example,
// "abcAB" with "ab" and "-" gives "-c-".
QString Tirar_Palavras_str(const QString &strString, QString &strPalavra, const QString &strPalavraSubstituta) {
    strPalavra = text::upperPerChar(strPalavra);
    if (text::isBlank(strString))
        return QString();
    if (strPalavra.isEmpty())
        return strString;
    const QString upper = text::upperPerChar(strString);
    const qsizetype n = strPalavra.size();
    QString out;
    out.reserve(strString.size());
    for (qsizetype pos = 0; pos < strString.size();) {
        // Near the end the view is shorter than n, so it cannot match.
        if (QStringView(upper).mid(pos, n) == strPalavra) {
            out += strPalavraSubstituta;
            pos += n;
        } else {
            out += strString.at(pos);
            ++pos;
        }
    }
    return out;
}

// Blanks are trimmed before the dots are removed. So " 1.2.3 " gives "123", but ". 5" keeps its
// blank and gives " 5".
QString TiraPontos(const QString &strContaCP) {
    QString out = text::trimBlanks(strContaCP);
    out.remove(QLatin1Char('.'));
    return out;
}

// Only ASCII 0 to 9 are kept. Digits of other scripts, signs and decimal marks are dropped.
QString Tira_Letras_dos_Numeros(const QString &strConteudo) {
    QString out;
    for (QChar c : strConteudo)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

// Each character of strTexto is upper-cased before it is compared, so counting "a" in "Aba" gives
// 2.
qint32 ContaLetras_lng(const QString &strTexto, QString &strLetra_a_Contar) {
    if (text::isBlank(strLetra_a_Contar))
        return 0;
    strLetra_a_Contar = text::upperPerChar(strLetra_a_Contar);
    if (strLetra_a_Contar.size() != 1)
        return 0;
    const QChar letter = strLetra_a_Contar.at(0);
    qint32 count = 0;
    for (QChar c : strTexto)
        count += c.toUpper() == letter;
    return count;
}

} // namespace Gerex

} // namespace zp
