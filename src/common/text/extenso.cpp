/*
 * Spells an amount of money in Portuguese words. The amount is rounded to whole cents and laid out
 * by digitField as a 12-character field. Words walks positions 1 to 12 from left to right, adding
 * the word for each digit and the joiner that closing picks by position. Positions 1-3 are
 * millions, 4-6 thousands, 7-9 units, 10 the point and 11-12 the cents. Blanks to the left of the
 * number are skipped.
 */
#include "common/text/extenso.h"

#include "common/text/numbers.h"

namespace zp::Tessun {

namespace {

const char16_t *const kUnits[] = {u"",      u"Um",   u"Dois", u"Três", u"Quatro",
                                  u"Cinco", u"Seis", u"Sete", u"Oito", u"Nove"};
const char16_t *const kTens[] = {u"",          u"Dez",      u"Vinte",   u"Trinta",  u"Quarenta",
                                 u"Cinquenta", u"Sessenta", u"Setenta", u"Oitenta", u"Noventa"};
const char16_t *const kHundreds[] = {u"",           u"Cento",      u"Duzentos",   u"Trezentos",  u"Quatrocentos",
                                     u"Quinhentos", u"Seiscentos", u"Setecentos", u"Oitocentos", u"Novecentos"};
const char16_t *const kTeens[] = {u"",       u"Onze",      u"Doze",      u"Treze",   u"Catorze",
                                  u"Quinze", u"Dezasseis", u"Dezassete", u"Dezoito", u"Dezanove"};

// Below this many cents the amount fits the nine integer digits.
constexpr qint64 LimitCents = 100000000000LL; // 1,000,000,000.00

// The 12-character digit field: integer digits right-aligned in positions
// 1-9 (blanks on the left), "." at 10, the cents at 11-12.
QString digitField(qint64 cents) {
    const QString integer = QString::number(cents / 100);
    const QString fraction = QString::number(cents % 100).rightJustified(2, QLatin1Char('0'));
    // Example: 1,000,000.00 gives "1000000.00" padded to "  1000000.00", so the 1 stands at
    // position 3.
    return (integer + QLatin1Char('.') + fraction).rightJustified(12, QLatin1Char(' '));
}

class Words {
public:
    explicit Words(const QString &field) : f(field) {}

    QString build() {
        // Most positions advance by one. A tens position returns its own next step, which skips
        // the units position after a teen.
        for (int p = 1; p <= 12;) {
            const QChar c = at(p);
            if (c == QLatin1Char(' ')) {
                ++p;
            } else if (p == 10) {
                euros();
                ++p;
            } else if (p == 1 || p == 4 || p == 7) {
                hundreds(p);
                ++p;
            } else if (p == 2 || p == 5 || p == 8 || p == 11) {
                p = tens(p);
            } else {
                units(p);
                ++p;
            }
        }
        return out;
    }

private:
    QChar at(int p) const { return f.at(p - 1); }
    int digit(int p) const { return at(p).digitValue(); }
    QString span(int from, int to) const { return f.mid(from - 1, to - from + 1); }
    bool blanks(int from, int to) const { return span(from, to).trimmed().isEmpty(); }
    QString cents() const { return span(11, 12); }

    void closing(int p) {
        switch (p) {
        case 3: out += QStringLiteral(" Milhões "); break;
        case 6:
            // When thousands, hundreds, tens and units are all zero, "De" joins the millions to
            // the currency word: 1,000,000 gives "Um Milhão De Euros".
            if (span(4, 9) == QLatin1String("000000"))
                out += QStringLiteral("De");
            else if (span(4, 6) != QLatin1String("000"))
                out += QStringLiteral(" Mil ");
            break;
        case 9: break;
        case 12:
            out += cents() == QLatin1String("01") ? QStringLiteral(" Centimo") : QStringLiteral(" Centimos");
            break;
        // Reached from hundreds and tens positions that have a non-zero digit after them, which
        // then join the next word with " e ".
        default: out += QStringLiteral(" e "); break;
        }
    }

    void hundreds(int p) {
        const int d = digit(p);
        const bool restZero = span(p + 1, p + 2) == QLatin1String("00");
        if (d == 0)
            return;
        if (d == 1 && restZero) {
            // A lone hundred is "Cem". At position 7, after any thousands or millions, it takes "e
            // ": 1,100 gives "Mil e Cem Euros".
            out += p == 7 && !blanks(1, 6) ? QStringLiteral("e Cem") : QStringLiteral("Cem");
            return;
        }
        out += QString::fromUtf16(kHundreds[d]);
        if (!restZero)
            closing(p);
    }

    // Returns the next position to visit.
    int tens(int p) {
        const int d = digit(p);
        const int next = digit(p + 1);
        if (d == 1) {
            // 11-19 are one word each, and the units position's closing is used because that
            // position is consumed here: 15 gives "Quinze".
            out += next == 0 ? QStringLiteral("Dez") : QString::fromUtf16(kTeens[next]);
            closing(p + 1); // the units position is consumed
            return p + 2;
        }
        if (d != 0) {
            out += QString::fromUtf16(kTens[d]);
            if (next != 0)
                closing(p);
        }
        return p + 1;
    }

    void units(int p) {
        const int d = digit(p);
        // One million, with nothing to its left, is "Um Milhão " rather than "Um" followed by "
        // Milhões ".
        if (d == 1 && p == 3 && blanks(1, 2)) {
            out += QStringLiteral("Um Milhão ");
            return;
        }
        // One thousand is plain "Mil ", both as the leading group and as a thousands group of 001
        // under millions.
        if (d == 1 && p == 6 && (blanks(1, 5) || span(4, 6) == QLatin1String("001"))) {
            out += QStringLiteral("Mil ");
            return;
        }
        // No cents word is written when the cents are 00.
        if (d == 0 && p == 12 && cents() == QLatin1String("00"))
            return;
        out += QString::fromUtf16(kUnits[d]);
        closing(p);
    }

    void euros() {
        // The euro word depends on the whole integer part. Below one euro with cents there is no
        // euro word: 0.50 reads "Cinquenta Centimos".
        const qint64 integer = span(1, 9).trimmed().toLongLong();
        if (integer >= 1)
            out += QStringLiteral(" Euros");
        else if (cents() == QLatin1String("00"))
            out += QStringLiteral(" Zero Euros");
        if (integer >= 1 && cents() != QLatin1String("00"))
            out += QStringLiteral(" e ");
    }

    const QString f;
    QString out;
};

} // namespace

QString Extenso(Currency Var0, const QString &) {
    if (Var0.isNegative())
        return QString();
    // Rounding to two places and then dividing by 100 turns the ten-thousandths raw value into
    // whole cents.
    const qint64 cents = Var0.roundedHalfAwayFromZero(2).raw() / 100;
    if (cents >= LimitCents)
        return QString();
    return Words(digitField(cents)).build();
}

QString Extenso(const QVariant &Var0, const QString &Cambio) {
    // Whole numbers exactly; doubles as the decimal they show; texts only
    // when wholly a number.
    bool ok = false;
    Currency amount;
    // Doubles go through tryFromDouble, and whole numbers and texts through fromText. Any other
    // type leaves ok false and gives "".
    if (Var0.typeId() == QMetaType::Double || Var0.typeId() == QMetaType::Float)
        ok = Currency::tryFromDouble(Var0.toDouble(), amount);
    else if (text::isNumberType(Var0) || Var0.typeId() == QMetaType::QString)
        amount = Currency::fromText(Var0.toString(), &ok);
    if (!ok)
        return QString();
    return Extenso(amount, Cambio);
}

} // namespace zp::Tessun
