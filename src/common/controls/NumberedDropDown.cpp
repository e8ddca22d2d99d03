/*
 * Fills a drop-down with a fixed list of names whose items carry the numbers 1..N, and reads and
 * writes the selection by that number rather than by position. Colours go straight into the
 * combo's palette and are also kept in fields so WriteProperties can store them. ReadProperties
 * and WriteProperties move the number, colours, enabled state and font through a PropertyBag. The
 * number's stored default is computed from a date by the function given at construction.
 */
#include "common/controls/NumberedDropDown.h"

#include "common/text/numbers.h"
#include "platform/ui/color.h"

#include <QRegularExpression>
#include <cmath>

namespace zp {

namespace {

// The two defaults equal the initial m_foreCor and m_backCor, so a control whose colours were
// never set writes neither colour to the bag.
constexpr qint32 DefaultForeCor = 0;        // black
constexpr qint32 DefaultBackCor = 16777215; // white

// The number a value holds: a number, or a text that is wholly one.
bool numberOf(const QVariant &value, double &out) {
    // Numeric variants must be finite. A string must hold only optional spaces around an optional
    // sign and decimal digits with at most one point, so " 12 " gives 12 while "1e3" or "abc" give
    // false.
    if (text::isNumberType(value)) {
        out = value.toDouble();
        return std::isfinite(out);
    }
    static const QRegularExpression number(QStringLiteral("^ *[+-]?(\\d+\\.?\\d*|\\.\\d+) *$"));
    if (value.typeId() != QMetaType::QString || !number.match(value.toString()).hasMatch())
        return false;
    out = value.toString().trimmed().toDouble();
    return true;
}

} // namespace

NumberedDropDown::NumberedDropDown(const QStringList &items, const QString &numberName, int (*defaultOf)(const QDate &),
                                   QWidget *parent)
    : DropDownHost(0, parent), m_numberName(numberName), m_defaultOf(defaultOf) {
    // Item i carries i + 1 as its data, which is what number() returns.
    for (int i = 0; i < items.size(); ++i)
        combo()->addItem(items.at(i), i + 1);
    // Nothing is selected until setNumber or ReadProperties runs, so number() and name() are empty
    // at first.
    combo()->setCurrentIndex(-1);
    layoutCombo();
}

QVariant NumberedDropDown::number() const {
    const int index = combo()->currentIndex();
    return index < 0 ? QVariant() : QVariant(combo()->itemData(index).toInt());
}

void NumberedDropDown::setNumber(const QVariant &value) {
    const int count = combo()->count();
    double v = 0;
    if (!numberOf(value, v) || v < 0 || v > count)
        v = 0;
    // Worked example with N = 12: 0 or 0.4 give index -1, shown as the first item. 2.5 rounds to 2
    // in the default rounding mode, giving index 1. 12 gives index 11. 12.3 and -1 fail the range
    // check, become 0 and select the first item.
    const int index = int(std::nearbyint(v)) - 1;
    // Blocking the combo's signals keeps this programmatic change from raising the combo's change
    // signals.
    const QSignalBlocker quiet(combo());
    combo()->setCurrentIndex(index < 0 ? 0 : index);
}

QVariant NumberedDropDown::name() const {
    return combo()->currentIndex() < 0 ? QVariant() : QVariant(combo()->currentText());
}

void NumberedDropDown::setForeCor(qint32 colour) {
    m_foreCor = colour;
    QPalette p = combo()->palette();
    const QColor c = ui::toQColor(colour);
    // The same colour goes to all three text roles, so the result does not depend on which role
    // the style draws the text with.
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(role, c);
    combo()->setPalette(p);
}

void NumberedDropDown::setBackCor(qint32 colour) {
    m_backCor = colour;
    QPalette p = combo()->palette();
    const QColor c = ui::toQColor(colour);
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
        p.setColor(role, c);
    combo()->setPalette(p);
}

QFont NumberedDropDown::Fonte() const { return combo()->font(); }

void NumberedDropDown::setFonte(const QFont &font) {
    combo()->setFont(font);
    updateGeometry();
    layoutCombo();
}

void NumberedDropDown::Refresh() {
    combo()->update();
    update();
}

void NumberedDropDown::ReadProperties(const PropertyBag &bag, const QDate &today) {
    setNumber(bag.ReadProperty(m_numberName, m_defaultOf(today)));
    setForeCor(bag.ReadProperty(QStringLiteral("ForeCor"), DefaultForeCor).toInt());
    setBackCor(bag.ReadProperty(QStringLiteral("BackCor"), DefaultBackCor).toInt());
    setAcesso(bag.ReadProperty(QStringLiteral("Acesso"), true).toBool());
    // Enabled is applied after Acesso, so when both are stored the Enabled value wins.
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    // A missing or unreadable Fonte keeps the current font.
    setFonte(PropertyBag::fontOf(bag.ReadProperty(QStringLiteral("Fonte")), Fonte()));
}

void NumberedDropDown::WriteProperties(PropertyBag &bag, const QDate &today) const {
    // WA_ForceDisabled reflects this widget's own setEnabled(false), not a disabled parent, so a
    // control inside a disabled container still stores itself as enabled. Acesso and Enabled are
    // both written from this one flag.
    const bool enabled = !testAttribute(Qt::WA_ForceDisabled);
    bag.WriteProperty(m_numberName, number(), m_defaultOf(today));
    bag.WriteProperty(QStringLiteral("ForeCor"), m_foreCor, DefaultForeCor);
    bag.WriteProperty(QStringLiteral("BackCor"), m_backCor, DefaultBackCor);
    bag.WriteProperty(QStringLiteral("Acesso"), enabled, true);
    bag.WriteProperty(QStringLiteral("Enabled"), enabled, true);
    // Written without a default, so the font is always stored. The lower-case name still matches
    // "Fonte" on reading because bag names ignore case.
    bag.WriteProperty(QStringLiteral("fonte"), Fonte());
}

} // namespace zp
