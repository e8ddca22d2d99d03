#pragma once
// The preview's PDF export dialog: writes the document shown in a preview
// window as a PDF file, either where the user picks it on disk or, for the
// e-mail destination, as a private file in a work folder of the program,
// then sent as an attachment to the recipients through the SMTP server of
// the settings. One shared dialog, made by ShowExport and released when
// closed.
//
// Settings: ("Exporta", "ExportaPDF") the last folder, written on closing;
// ("ZVSExportPDF", "Mail") the recipients, written on every export click;
// read only: "SMTPServer", "SMTPFrom", "SMTPLogin" and "SMTPPassword" of
// ("ZTrelmo", "Config") (printing/preview/smtpmail.h).

#include <QDialog>
#include <QPointer>
#include <QString>

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zp {

namespace printing {
class PageView;
enum class MailResult;
class MailCancel;
} // namespace printing

// The text with every \ / : * ? " < > | turned into one blank.
QString CleanFileName(const QString &text);

class ZVSExportPDF : public QDialog {
    Q_OBJECT
public:
    // VsPrinterCTL: the preview window's page view; its window's caption
    // names the document.
    explicit ZVSExportPDF(printing::PageView *VsPrinterCTL, QWidget *parent = nullptr);
    ~ZVSExportPDF() override;

    // Prepares the dialog from the settings and runs it modally over the
    // preview that holds VsPrinterCTL; returns once it has closed.
    static void ShowExport(printing::PageView *VsPrinterCTL);
    // The open dialog, nullptr when none.
    static ZVSExportPDF *current();

    QRadioButton *optDisco = nullptr;
    QFrame *fraDisco = nullptr;
    QLabel *lblPath = nullptr;
    QPushButton *cmdPath = nullptr;
    QRadioButton *optMail = nullptr;
    QFrame *fraMail = nullptr;
    QLineEdit *txtMail = nullptr;
    QPushButton *cmdPM = nullptr;
    QPushButton *cmdExportar = nullptr;
    QPushButton *cmdCancelar = nullptr;
    QFileDialog *digFiles = nullptr;
    QLabel *lblSending = nullptr; // "A enviar o e-mail…" while an e-mail is sent

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString previewCaption() const;
    void cmdPath_Click();
    void cmdPM_Click();
    void cmdExportar_Click();
    void cmdCancelar_Click();
    printing::MailResult sendPdf(const QString &path, QString &reason);
    bool writePdf(const QString &path, QString &reason);
    void reportFailure(const QString &reason);
    void storeFolder();

    QPointer<printing::PageView> m_view;
    bool m_folderStored = false;
    // Set while an e-mail is sent aside: "Cancelar" and the close box end
    // the transfer at once (its sockets shut from here) instead of closing.
    printing::MailCancel *m_cancelSend = nullptr;
};

} // namespace zp
