#pragma once
// The part the drop-down input controls share: one non-editable QComboBox
// "Combo1" at the control's top left, as wide as the control, the control as
// high as the drop-down, and every typed character offered to the host
// (KeyPress) before the drop-down acts on it.

#include <QComboBox>
#include <QWidget>

namespace zp {

class DropDownHost : public QWidget {
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Every character the drop-down receives, before it acts on it; the
    // host may change KeyAscii or set it to 0 (no character).
    void KeyPress(int &KeyAscii);

protected:
    // minHeightTwips: the control is first made at least this high (0: none).
    explicit DropDownHost(int minHeightTwips, QWidget *parent = nullptr);

    QComboBox *combo() const { return m_combo; }
    // Combo1 gets the control's width; the control gets Combo1's height.
    void layoutCombo();

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QComboBox *m_combo;
    int m_minHeightTwips;
    bool m_inLayout = false;
    bool m_filtering = false;
};

} // namespace zp
