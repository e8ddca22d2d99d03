/*
 * Builds the weekday drop-down; weekdayOf shifts QDate's Monday 1 to Sunday 7 count, so Sunday
 * gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
 */
#include "common/controls/ComboSem.h"

#include "common/text/names.h"

namespace zp {

ComboSem::ComboSem(QWidget *parent)
    : NumberedDropDown(text::weekdayItems(), QStringLiteral("Dia"), &weekdayOf, parent) {
    setObjectName(QStringLiteral("ComboSem"));
}

int ComboSem::weekdayOf(const QDate &date) { return date.dayOfWeek() % 7 + 1; }

} // namespace zp
