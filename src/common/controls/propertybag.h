#pragma once
// The stored design data of a window's input control: named values whose
// names match ignoring case. A control reads its properties from a bag when
// its window loads and writes them into one when the design is saved; a
// value equal to its default is not written.

#include <QFont>
#include <QString>
#include <QVariant>
#include <QVector>

namespace zp {

class PropertyBag {
public:
    // The value stored under the name (ignoring case), else defaultValue.
    QVariant ReadProperty(const QString &name, const QVariant &defaultValue = QVariant()) const;
    // Stores the value under the name (replacing one of the same name,
    // ignoring case), unless it equals defaultValue; an invalid default
    // always stores.
    void WriteProperty(const QString &name, const QVariant &value, const QVariant &defaultValue = QVariant());

    // A font read from the bag: a QFont, or its text form (QFont::toString);
    // anything else gives fallback.
    static QFont fontOf(const QVariant &value, const QFont &fallback);

    bool contains(const QString &name) const;
    // Names in the order they were first written.
    QStringList names() const;
    void clear() { m_values.clear(); }

private:
    int indexOf(const QString &name) const;
    QVector<QPair<QString, QVariant>> m_values;
};

} // namespace zp
