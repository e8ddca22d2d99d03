#pragma once
// Value field: a text box for an amount. While not edited it shows the value
// formatted with thousands and decimal separators; while edited the plain
// number ("." as decimal point); it lets through only the keys that make up
// a number and takes the value from the text after every key release.

#include "common/controls/propertybag.h"
#include "common/text/currency.h"

#include <QFont>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace zp {

class Valor : public QWidget {
    Q_OBJECT
public:
    explicit Valor(QWidget *parent = nullptr);

    // Maximum length of Text1 (0 = no limit).
    int Comprimento() const;
    void setComprimento(int comprimento);
    int Decimais() const { return m_decimais; }
    // Stores the number of decimals and formats the text again.
    void setDecimais(int decimais);
    // Decimais from a value of any type: not a number counts as 0, else it is
    // rounded to a whole number (halves to even) and must fit 16 bits.
    void setDecimais(const QVariant &decimais);
    // The value rounded to Decimais by Tessun::Arredonda. (The property is
    // called Valor; a member cannot share its class's name, hence getValor.)
    Currency getValor() const;
    // Stores the value and formats the text.
    void setValor(Currency valor);
    // The last formatted text; writing changes nothing.
    QString Texto() const { return m_texto; }
    void setTexto(const QString &) {}
    QString Separador() const { return m_separador; }
    // Stores the decimal separator and formats the text again.
    void setSeparador(const QString &separador);
    // Thousands separator; takes effect at the next formatting.
    QString SepMilhares() const { return m_sepMilhares; }
    void setSepMilhares(const QString &sepMilhares) { m_sepMilhares = sepMilhares; }
    // Colour numbers (zp::ui::toQColor).
    qint32 ForeCor() const { return m_foreCor; }
    void setForeCor(qint32 colour);
    qint32 BackCor() const { return m_backCor; }
    void setBackCor(qint32 colour);
    QFont Fonte() const;
    void setFonte(const QFont &font);
    bool Acesso() const { return isEnabled(); }
    void setAcesso(bool on) { setEnabled(on); }
    bool Locked() const;
    void setLocked(bool locked);
    bool Enabled() const { return isEnabled(); }
    void Refresh();
    // Selects the whole text of Text1.
    void SelCtrl();

    // The constituent text box.
    QLineEdit *text1() const { return m_text1; }

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Enter was typed, after the field formatted its text.
    void Enter();
    // After every key release, once the value has been taken from the text.
    void KeyUp(int &KeyCode, int &Shift);
    // The up (38) or down (40) arrow key was pressed.
    void KeyDown(int &KeyCode, int &Shift);
    // Right after Enter, with a copy of KeyAscii holding 13.
    void KeyPress(int &KeyAscii);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void formatText(); // leaving the field
    void enterField(); // plain number, all selected
    void keyRelease(int keyCode, int shift);
    bool filterKey(QKeyEvent *event);

    QLineEdit *m_text1;
    Currency m_valor;
    int m_comprimento = 10;
    int m_decimais = 2;
    QString m_texto = QStringLiteral("0");
    QString m_separador = QStringLiteral(".");
    QString m_sepMilhares = QStringLiteral(",");
    qint32 m_foreCor;
    qint32 m_backCor;
    bool m_formattedShown = true; // Text1 shows the text made from the value
    bool m_inLayout = false;
};

} // namespace zp
