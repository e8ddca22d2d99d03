/*
 * Registers substitute families so the design fonts draw with installed fonts of matching metrics.
 * With a GUI application running, it also makes "MS Sans Serif" 8.25 points the default font and
 * turns on caption fitting.
 */
#include "platform/ui/fonts.h"

#include "platform/ui/captionfit.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace zp::ui {

void installFontSubstitutes() {
    const QStringList metricCompatible = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                          QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")};
    // Each design font gets the same list, tried in order until one is installed.
    for (const char *design : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial"})
        QFont::insertSubstitutions(QString::fromLatin1(design), metricCompatible);
    QFont::insertSubstitutions(
        QStringLiteral("Times New Roman"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(
        QStringLiteral("Courier New"),
        {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"), QStringLiteral("DejaVu Sans Mono")});
    // The cast fails under a plain QCoreApplication or with no instance, so only the substitutions
    // are registered there.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont design(QStringLiteral("MS Sans Serif"));
        design.setPointSizeF(8.25);
        QApplication::setFont(design);
        installCaptionFitting();
    }
}

} // namespace zp::ui
