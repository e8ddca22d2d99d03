#pragma once
// Month drop-down: the user picks Janeiro .. Dezembro; Mes is the month
// number, 1 to 12. Combo1 is drawn in "MS Sans Serif" 8.25 points, bold.

#include "common/controls/NumberedDropDown.h"

namespace zp {

class ComboMes : public NumberedDropDown {
    Q_OBJECT
    Q_PROPERTY(QVariant Mes READ Mes WRITE setMes)
    Q_PROPERTY(QVariant DMes READ DMes WRITE setDMes)
public:
    explicit ComboMes(QWidget *parent = nullptr);

    // The selected month's number; empty when none is selected. Writing a
    // value that is no number, or below 0 or above 12, selects Janeiro; 0 and
    // 1 select Janeiro, 12 Dezembro.
    QVariant Mes() const { return number(); }
    void setMes(const QVariant &value) { setNumber(value); }
    // The selected item's text; empty when none. Writing changes nothing.
    QVariant DMes() const { return name(); }
    void setDMes(const QVariant &) {}

    // The stored default of Mes: the month of the date.
    static int monthOf(const QDate &date);
};

} // namespace zp
