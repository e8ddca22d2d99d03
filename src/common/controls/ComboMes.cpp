/*
 * Hands Tessun::MesesTabela(), the name "Mes" and monthOf to NumberedDropDown, then sets the font;
 * QDate::month already counts January as 1.
 */
#include "common/controls/ComboMes.h"

#include "common/text/names.h"

namespace zp {

ComboMes::ComboMes(QWidget *parent) : NumberedDropDown(Tessun::MesesTabela(), QStringLiteral("Mes"), &monthOf, parent) {
    setObjectName(QStringLiteral("ComboMes"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    setFonte(font);
}

int ComboMes::monthOf(const QDate &date) { return date.month(); }

} // namespace zp
