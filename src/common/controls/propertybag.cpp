/*
 * Keeps a control's design data as an ordered list of name/value pairs, looked up by a linear,
 * case-insensitive search of the names.
 */
#include "common/controls/propertybag.h"

namespace zp {

int PropertyBag::indexOf(const QString &name) const {
    for (int i = 0; i < m_values.size(); ++i)
        if (m_values.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant PropertyBag::ReadProperty(const QString &name, const QVariant &defaultValue) const {
    const int i = indexOf(name);
    return i < 0 ? defaultValue : m_values.at(i).second;
}

void PropertyBag::WriteProperty(const QString &name, const QVariant &value, const QVariant &defaultValue) {
    const int i = indexOf(name);
    // Writing a value equal to a valid default removes any stored entry, so a later read returns
    // the default. WriteProperty("Enabled", true, true) after a stored false leaves no Enabled
    // entry.
    if (defaultValue.isValid() && value == defaultValue) {
        if (i >= 0)
            m_values.removeAt(i);
        return;
    }
    // Replacing keeps the entry's position and the spelling of the name it was first written with.
    if (i >= 0)
        m_values[i].second = value;
    else
        m_values.append({name, value});
}

QFont PropertyBag::fontOf(const QVariant &value, const QFont &fallback) {
    if (value.typeId() == QMetaType::QFont)
        return value.value<QFont>();
    QFont font;
    // Text that QFont::fromString rejects falls through to the fallback.
    if (value.typeId() == QMetaType::QString && font.fromString(value.toString()))
        return font;
    return fallback;
}

bool PropertyBag::contains(const QString &name) const { return indexOf(name) >= 0; }

QStringList PropertyBag::names() const {
    QStringList out;
    for (const auto &v : m_values)
        out << v.first;
    return out;
}

} // namespace zp
