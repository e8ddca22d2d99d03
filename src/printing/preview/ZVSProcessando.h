#pragma once
// The printing progress window: the document's title, the page being built
// and a Cancel button. One shared window, made on first use and released
// when closed, so each opening starts with "go on".

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace zp {

class ZVSProcessando : public QDialog {
    Q_OBJECT
public:
    explicit ZVSProcessando(QWidget *parent = nullptr);

    QLabel *lblTitulo = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *cmdCancelar = nullptr;

    // Shows or refreshes the shared window; false once Cancel was pressed.
    // Under another modal window nothing is shown and the labels of a fresh,
    // hidden window are set.
    static bool ActInfo(const QString &strInfoPags, const QString &Titulo);
    // The shared window, nullptr when none is loaded.
    static ZVSProcessando *current();
    // Closes (and so releases) the shared window, if loaded.
    static void closeShared();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void cancel();

    bool m_continue = true;
    bool m_hideOnActivate = false;
};

} // namespace zp
