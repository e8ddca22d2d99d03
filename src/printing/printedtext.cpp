/*
 * Turns a QVariant into its printed text under the default QLocale: strings unchanged, floating
 * numbers in 'g' form, integers whole, date-times as a date with a short time, Currency with four
 * fixed decimals, and anything else through QVariant::toString.
 */
#include "printing/printedtext.h"

#include "common/text/currency.h"
#include "platform/ui/translations.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace zp::printing {

QString printedText(const QVariant &value) {
    const QLocale locale;
    switch (value.metaType().id()) {
    case QMetaType::QString: return value.toString();
    // With 15 significant digits for a double and 7 for a float, 0.1 prints as 0.1 rather than
    // with trailing binary noise.
    case QMetaType::Double: return locale.toString(value.toDouble(), 'g', 15);
    case QMetaType::Float: return locale.toString(double(value.toFloat()), 'g', 7);
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UChar: return locale.toString(value.toLongLong());
    case QMetaType::QDateTime: {
        // A date without a time of day shows as the date alone, as a QDate does.
        const QDateTime when = value.toDateTime();
        return when.time() == QTime(0, 0)
                   ? ui::shownDate(when.date(), locale)
                   : ui::shownDate(when.date(), locale) + u' ' + locale.toString(when.time(), QLocale::ShortFormat);
    }
    case QMetaType::QDate: return ui::shownDate(value.toDate(), locale);
    default: break;
    }
    // Currency is checked after the switch because its metatype has no constant id to switch on.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return locale.toString(value.value<Currency>().toDouble(), 'f', 4);
    return value.toString();
}

} // namespace zp::printing
