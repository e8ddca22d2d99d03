#pragma once
// Weekday drop-down: the user picks Domingo .. Sábado; Dia is the weekday
// number, 1 (Sunday) to 7 (Saturday).

#include "common/controls/NumberedDropDown.h"

namespace zp {

class ComboSem : public NumberedDropDown {
    Q_OBJECT
    Q_PROPERTY(QVariant Dia READ Dia WRITE setDia)
    Q_PROPERTY(QVariant dsemana READ dsemana WRITE setDsemana)
public:
    explicit ComboSem(QWidget *parent = nullptr);

    // The selected weekday's number; empty when none is selected. Writing a
    // value that is no number, or below 0 or above 7, selects Domingo; 0 and
    // 1 select Domingo, 7 Sábado.
    QVariant Dia() const { return number(); }
    void setDia(const QVariant &value) { setNumber(value); }
    // The selected item's text; empty when none. Writing changes nothing.
    QVariant dsemana() const { return name(); }
    void setDsemana(const QVariant &) {}

    // The stored default of Dia: the weekday of the date (Sunday 1).
    static int weekdayOf(const QDate &date);
};

} // namespace zp
