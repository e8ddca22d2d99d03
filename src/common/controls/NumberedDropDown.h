#pragma once
// The shared body of the weekday and month drop-downs: a fixed list of names
// whose items carry their numbers 1..N, a selection read and written by
// number, colours, enabled state, font and stored design data.

#include "common/controls/DropDownHost.h"
#include "common/controls/propertybag.h"

#include <QDate>
#include <QFont>
#include <QStringList>
#include <QVariant>

namespace zp {

class NumberedDropDown : public DropDownHost {
    Q_OBJECT
public:
    // Colour numbers (zp::ui::toQColor) of Combo1's text and background.
    qint32 ForeCor() const { return m_foreCor; }
    void setForeCor(qint32 colour);
    qint32 BackCor() const { return m_backCor; }
    void setBackCor(qint32 colour);
    bool Acesso() const { return isEnabled(); }
    void setAcesso(bool on) { setEnabled(on); }
    bool Enabled() const { return isEnabled(); }
    QFont Fonte() const;
    void setFonte(const QFont &font);
    void Refresh();

    // Reads the stored values in the order number, ForeCor, BackCor, Acesso,
    // Enabled, Fonte; the number's default comes from `today`.
    void ReadProperties(const PropertyBag &bag, const QDate &today);
    void ReadProperties(const PropertyBag &bag) { ReadProperties(bag, QDate::currentDate()); }
    void WriteProperties(PropertyBag &bag, const QDate &today) const;
    void WriteProperties(PropertyBag &bag) const { WriteProperties(bag, QDate::currentDate()); }

protected:
    // numberName: the stored name of the number ("Dia", "Mes");
    // defaultOf: the number a date gives as the stored default.
    NumberedDropDown(const QStringList &items, const QString &numberName, int (*defaultOf)(const QDate &),
                     QWidget *parent);

    // The selected item's number (1..N), empty when none is selected.
    QVariant number() const;
    // A value that is no number, or below 0 or above N, selects the first
    // item; 0 and 1 select the first, N the last. Raises no event.
    void setNumber(const QVariant &value);
    // The selected item's text, empty when none is selected.
    QVariant name() const;

private:
    QString m_numberName;
    int (*m_defaultOf)(const QDate &);
    qint32 m_foreCor = 0;
    qint32 m_backCor = 16777215;
};

} // namespace zp
