#pragma once
// The find dialog of the preview: searches the document page by page for a
// text, shows each hit and can mark it on the page. One shared dialog, made
// by ShowProcurar and released when closed.

#include <QDialog>
#include <QVariant>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zp {

namespace printing {
class PrintEngine;
} // namespace printing

class ZVSFind : public QDialog {
    Q_OBJECT
public:
    explicit ZVSFind(printing::PrintEngine &engine, QWidget *parent = nullptr);
    ~ZVSFind() override;

    // Runs the dialog modally over VPrinter, pages PagIni..PagFim; Texto is
    // not used. actLabelPag, when given, refreshes the preview's page label
    // after a hit was shown. Returns 0.
    static qint16 ShowProcurar(printing::PrintEngine &VPrinter, qint16 PagIni, qint16 PagFim, const QString &Texto,
                               std::function<void()> actLabelPag = {}, QWidget *parent = nullptr);
    // The open dialog, nullptr when none.
    static ZVSFind *current();

    QLineEdit *txtPagIni = nullptr;
    QLineEdit *txtPagFim = nullptr;
    QCheckBox *chkMarca = nullptr;
    QCheckBox *chkDifMn = nullptr;
    QLineEdit *txtTexto = nullptr;
    QPushButton *cmdProcurar = nullptr;
    QPushButton *cmdCancelar = nullptr;

    qint16 lastHitPage() const { return m_lastHitPage; }
    const QVariant &searchPosition() const { return m_position; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void cmdProcurar_Click();
    int pageField(QLineEdit *field);

    printing::PrintEngine &m_engine;
    std::function<void()> m_actLabelPag;
    qint16 m_lastHitPage = 1;
    QVariant m_position;
};

} // namespace zp
