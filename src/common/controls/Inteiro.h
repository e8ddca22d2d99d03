#pragma once
// Integer field: a value field with up and down buttons. The buttons and the
// arrow keys step the number by one within Minimo..Maximo; when the focus
// leaves the field a number outside the limits goes to the nearest limit.
// A number written from code is not checked against the limits.

#include "common/controls/propertybag.h"
#include "common/text/currency.h"

#include <QFont>
#include <QWidget>

class QToolButton;

namespace zp {

class Valor;

// Up and down buttons standing on their own, with limits and a position of
// their own that moves by one per click within them.
class UpDownButtons : public QWidget {
    Q_OBJECT
public:
    explicit UpDownButtons(QWidget *parent = nullptr);
    int Min() const { return m_min; }
    void setMin(int min);
    int Max() const { return m_max; }
    void setMax(int max);
    int Value() const { return m_value; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }
    QSize sizeHint() const override;

signals:
    void UpClick();
    void DownClick();
    // The buttons' own position changed.
    void Change();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void step(int delta);
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min = 0;
    int m_max = 10;
    int m_value = 0;
};

class Inteiro : public QWidget {
    Q_OBJECT
public:
    explicit Inteiro(QWidget *parent = nullptr);

    // The number of Valor1 (a whole number); 0 when it cannot be read.
    Currency Valor() const;
    // Gives Valor1 the value unchanged, without checking the limits.
    void setValor(Currency valor);
    bool Acesso() const { return isEnabled(); }
    void setAcesso(bool on) { setEnabled(on); }
    qint32 BackCor() const;
    void setBackCor(qint32 colour);
    qint32 ForeCor() const;
    void setForeCor(qint32 colour);
    QFont Fonte() const;
    void setFonte(const QFont &font);
    int Maximo() const;
    void setMaximo(int maximo);
    int Minimo() const;
    void setMinimo(int minimo);
    bool Enabled() const { return isEnabled(); }
    void Refresh();

    zp::Valor *valor1() const { return m_valor1; }
    UpDownButtons *upDown1() const { return m_upDown1; }

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After every button click and arrow-key step, also at a limit.
    void Change();
    // When Enter is typed in the field, with a copy of KeyAscii holding 13.
    void KeyPress(int &KeyAscii);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stepDown();
    void stepUp();
    void leaveField();

    zp::Valor *m_valor1;
    UpDownButtons *m_upDown1;
    bool m_inLayout = false;
};

} // namespace zp
