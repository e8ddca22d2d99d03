#pragma once
// Completing a date typed in a text box in a short form.

#include <QDate>
#include <QString>

class QLineEdit;

namespace zp::Gerex {

// The box's text read as a date and returned as "dd-mm-yyyy". By length: 2
// day; 4 day, month; 6 day, month, two-digit year (today's century); 8 day,
// month, year; 10 "dd?mm?yyyy" with any separators; "--" and any other
// length are today. Missing or blank parts are today's. A blank text is
// returned as it is. A text that names no real date gives "": the box is
// emptied, "Data Inválida!" is shown and the box gets the focus. The box
// never receives a valid result; the caller writes it.
QString Formata_Texto_Data(QLineEdit *TXTtext);
QString Formata_Texto_Data(QLineEdit *TXTtext, const QDate &today);

} // namespace zp::Gerex
