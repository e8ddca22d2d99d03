/*
 * Exports the preview's document as a PDF, either to a file on disk or as an e-mail attachment.
 * ShowExport builds the dialog for a PageView, seeds the path from the stored folder, runs it
 * modally and stores the folder. cmdExportar_Click checks the choice and writes the PDF through
 * the view's DisplayListEngine; for e-mail, sendPdf then sends it on another thread while events
 * keep running. m_cancelSend is non-null only during that transfer, and cmdCancelar_Click, done
 * and the destructor cancel through it instead of closing. current() returns the most recently
 * constructed dialog while it still exists.
 */
#include "printing/preview/ZVSExportPDF.h"

#include "common/ui/forms.h"
#include "common/ui/keyboard.h"
#include "listview/BrowseForOutLookContacts.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"
#include "platform/ui/translations.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"
#include "printing/engine/displaylistengine.h"
#include "printing/engine/pageview.h"
#include "printing/preview/mailfolder.h"
#include "printing/preview/smtpmail.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <limits>
#include <memory>
#include <system_error>

namespace zp {

namespace {

// A QPointer, so it becomes null once that dialog is deleted, and current() then returns null.
QPointer<ZVSExportPDF> sharedExportPdf;

const QString kExporta = QStringLiteral("Exporta");
const QString kExportaPDF = QStringLiteral("ExportaPDF");
const QString kDialogName = QStringLiteral("ZVSExportPDF");
const QString kMail = QStringLiteral("Mail");

// A page with a red band: the dialog's own icon.
QIcon exportIcon() {
    QIcon icon;
    // Drawn at 16 and 32 pixels, with every measure a fraction of the size so both sizes share one
    // drawing.
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF page(size * 0.18, size * 0.06, size * 0.64, size * 0.88);
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), size / 16.0));
        p.setBrush(Qt::white);
        p.drawRect(page);
        p.fillRect(QRectF(page.left() - size * 0.1, page.top() + page.height() * 0.55, page.width() + size * 0.2,
                          page.height() * 0.28),
                   QColor(0xc0, 0x1e, 0x1e));
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), size / 16.0));
        for (int i = 0; i < 3; ++i) {
            const double y = page.top() + page.height() * (0.18 + 0.11 * i);
            p.drawLine(QPointF(page.left() + size * 0.08, y), QPointF(page.right() - size * 0.08, y));
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString withSlash(const QString &folder) {
    // Example: "/tmp" gives "/tmp/", and "/tmp/" comes back unchanged.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString CleanFileName(const QString &text) {
    // Each of these characters becomes a blank, so the length is kept: "Vendas 1/2: Jan" gives
    // "Vendas 1 2  Jan".
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString cleaned = text;
    for (QChar &c : cleaned)
        if (forbidden.contains(c))
            c = QLatin1Char(' ');
    return cleaned;
}

ZVSExportPDF::ZVSExportPDF(printing::PageView *VsPrinterCTL, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_view(VsPrinterCTL) {
    setObjectName(kDialogName);
    setWindowTitle(QStringLiteral("Selecione o Destino :"));
    setWindowIcon(exportIcon());
    ui::fixClientTwips(this, 6975, 2790);

    auto frame = [this](const char *name, double top, double height) {
        auto *f = new QFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        ui::placeTwips(f, 120, top, 6735, height);
        return f;
    };
    // The options sit on the frames' top edges as their titles.
    auto option = [this](const char *name, const QString &text, double top, double width) {
        auto *o = new QRadioButton(text, this);
        o->setObjectName(QString::fromLatin1(name));
        o->setProperty("Tag", QStringLiteral("1"));
        // The filled background paints over the frame line the option overlaps.
        o->setAutoFillBackground(true);
        ui::placeTwips(o, 240, top, width, 255);
        return o;
    };
    auto button = [](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };

    fraDisco = frame("fraDisco", 120, 975);
    optDisco = option("optDisco", QStringLiteral("&Localização em Disco"), 120, 1935);
    lblPath = new QLabel(fraDisco);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblPath->setWordWrap(true);
    ui::placeTwips(lblPath, 120, 360, 6135, 435);
    cmdPath = button(fraDisco, "cmdPath", QStringLiteral("..."));
    ui::placeTwips(cmdPath, 6240, 360, 375, 435);

    fraMail = frame("fraMail", 1200, 855);
    optMail = option("optMail", QStringLiteral("&E-mail"), 1200, 735);
    txtMail = new QLineEdit(fraMail);
    txtMail->setObjectName(QStringLiteral("txtMail"));
    txtMail->setProperty("Tag", QStringLiteral("1"));
    // Set by hand, like cmdPM below, because optDisco is checked before the toggled handlers are
    // connected, so they do not run for the initial state.
    txtMail->setEnabled(false);
    // The picker's whole list, however long: a cut one would mail a wrong address.
    txtMail->setMaxLength(std::numeric_limits<int>::max());
    ui::placeTwips(txtMail, 120, 360, 6135, 315);
    ui::selectAllOnFocus(txtMail);
    cmdPM = button(fraMail, "cmdPM", QStringLiteral("..."));
    cmdPM->setEnabled(false);
    ui::placeTwips(cmdPM, 6240, 360, 375, 315);

    cmdExportar = button(this, "cmdExportar", QStringLiteral("&Exportar"));
    cmdExportar->setProperty("Tag", QStringLiteral("1"));
    ui::placeTwips(cmdExportar, 4560, 2280, 1095, 375);
    cmdCancelar = button(this, "cmdCancelar", QStringLiteral("&Cancelar"));
    cmdCancelar->setProperty("Tag", QStringLiteral("1"));
    ui::placeTwips(cmdCancelar, 5760, 2280, 1095, 375);
    // Beside the buttons, shown only while an e-mail is sent.
    lblSending = new QLabel(QStringLiteral("A enviar o e-mail…"), this);
    lblSending->setObjectName(QStringLiteral("lblSending"));
    lblSending->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui::placeTwips(lblSending, 240, 2280, 4200, 375);
    lblSending->hide();

    digFiles = new QFileDialog(this);
    digFiles->setObjectName(QStringLiteral("digFiles"));
    digFiles->setAcceptMode(QFileDialog::AcceptSave);
    digFiles->setFileMode(QFileDialog::AnyFile);
    // Its own texts in Portuguese, whatever the system's language.
    digFiles->setOption(QFileDialog::DontUseNativeDialog, true);
    ui::useProgramDates(*digFiles);
    digFiles->setLabelText(QFileDialog::LookIn, QStringLiteral("Guardar em:"));
    digFiles->setLabelText(QFileDialog::FileName, QStringLiteral("Nome:"));
    digFiles->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    digFiles->setLabelText(QFileDialog::Accept, QStringLiteral("Guardar"));
    digFiles->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));

    optDisco->setChecked(true);
    // Each handler acts only when its option is switched on, enabling its own frame and disabling
    // the other; the toggle to false is ignored.
    connect(optDisco, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        Tessun::EnableFrame(this, fraDisco, true);
        Tessun::EnableFrame(this, fraMail, false);
    });
    connect(optMail, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        Tessun::EnableFrame(this, fraDisco, false);
        Tessun::EnableFrame(this, fraMail, true);
    });
    connect(cmdPath, &QPushButton::clicked, this, &ZVSExportPDF::cmdPath_Click);
    connect(cmdPM, &QPushButton::clicked, this, &ZVSExportPDF::cmdPM_Click);
    connect(cmdExportar, &QPushButton::clicked, this, &ZVSExportPDF::cmdExportar_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &ZVSExportPDF::cmdCancelar_Click);
    ui::installControlEnter(this);

    // The recipients last saved by cmdExportar_Click are restored.
    txtMail->setText(ui::getSetting(kDialogName, kMail, QString()));
    sharedExportPdf = this;
}

ZVSExportPDF::~ZVSExportPDF() {
    // A send still running when the dialog is destroyed is told to stop.
    if (m_cancelSend)
        m_cancelSend->cancel();
}

ZVSExportPDF *ZVSExportPDF::current() { return sharedExportPdf.data(); }

void ZVSExportPDF::ShowExport(printing::PageView *VsPrinterCTL) {
    if (!VsPrinterCTL) {
        log::warning(zpPrinting, QStringLiteral("ShowExport: no preview to export"));
        return;
    }
    QWidget *preview = VsPrinterCTL->window();
    // Parented to the preview's window and deleted by the unique_ptr when ShowExport returns.
    auto dialog = std::make_unique<ZVSExportPDF>(VsPrinterCTL, preview);
    const QString stored = ui::getSetting(kExporta, kExportaPDF, QString());
    // A stored folder that is blank after trimming falls back to the documents folder; otherwise
    // the stored value is used untrimmed.
    const QString folder = withSlash(stored.trimmed().isEmpty() ? ui::documentsFolder() : stored);
    dialog->digFiles->setDirectory(folder);
    // Example: folder "/home/u/PDF/" and caption "Vendas 1/2" give "/home/u/PDF/Vendas 1 2.pdf".
    dialog->lblPath->setText(folder + CleanFileName(dialog->previewCaption()) + QStringLiteral(".pdf"));
    Tessun::CenterForm(dialog.get(), preview);
    ui::execDialog(*dialog);
    // done has normally stored the folder already; m_folderStored then makes this call do nothing.
    dialog->storeFolder();
}

// Empty when there is no view, which makes the suggested file name ".pdf".
QString ZVSExportPDF::previewCaption() const { return m_view ? m_view->window()->windowTitle() : QString(); }

void ZVSExportPDF::cmdPath_Click() {
    digFiles->setNameFilter(QStringLiteral("Adobe Acrobat (*.pdf)"));
    digFiles->setWindowTitle(QStringLiteral("Indique o Ficheiro a Exportar:"));
    digFiles->selectFile(CleanFileName(previewCaption()) + QStringLiteral(".pdf"));
    if (ui::execDialog(*digFiles) == QDialog::Accepted) {
        const QStringList chosen = digFiles->selectedFiles();
        // Only a non-empty first selection replaces the path. Separators become '/', which
        // storeFolder relies on to cut off the folder.
        if (!chosen.isEmpty() && !chosen.constFirst().isEmpty())
            lblPath->setText(QDir::fromNativeSeparators(chosen.constFirst()));
    }
    cmdExportar->setFocus(Qt::OtherFocusReason);
}

void ZVSExportPDF::cmdPM_Click() {
    txtMail->setText(Tessun::BrowseForOutLookContacts());
    txtMail->setFocus(Qt::OtherFocusReason);
}

bool ZVSExportPDF::writePdf(const QString &path, QString &reason) {
    printing::DisplayListEngine *engine = m_view ? m_view->engine() : nullptr;
    if (!engine) {
        reason = QStringLiteral("A pré-visualização do documento já foi fechada.");
        return false;
    }
    try {
        // Both the engine's own false and a thrown error end as false with a reason, so the caller
        // handles them alike.
        return engine->writePdf(path, &reason);
    } catch (const Error &e) {
        reason = e.description();
    } catch (const std::exception &e) {
        reason = errors::unexpectedText(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void ZVSExportPDF::reportFailure(const QString &reason) {
    // A blank reason is replaced, so the message and the log always name some cause.
    const QString why = reason.trimmed().isEmpty() ? QStringLiteral("Erro desconhecido.") : reason;
    log::warning(zpPrinting, QStringLiteral("PDF export: %1").arg(why));
    ui::messageBox(QStringLiteral("Não foi possível exportar o ficheiro PDF.") + QLatin1Char('\n') + why,
                   ui::mb::Critical, QString(), this);
}

void ZVSExportPDF::cmdExportar_Click() {
    // Recipients are stored before any check, on disk exports too, so what was typed survives a
    // failed or cancelled export.
    if (!ui::saveSetting(kDialogName, kMail, txtMail->text()))
        log::warning(zpPrinting, QStringLiteral("PDF export: the recipients could not be stored"));
    const bool toDisk = optDisco->isChecked();
    QString target;
    if (toDisk) {
        // lblPath holds the full file path, set by ShowExport or cmdPath_Click.
        target = lblPath->text().trimmed();
        if (target.isEmpty()) {
            ui::messageBox(QStringLiteral("Não pode exportar sem indicar a localização do ficheiro!"),
                           ui::mb::Exclamation, QString(), this);
            return;
        }
    } else {
        if (txtMail->text().trimmed().isEmpty()) {
            ui::messageBox(QStringLiteral("Não pode Exportar Sem Indicar o Destinatário!"), ui::mb::Exclamation,
                           QStringLiteral("Atenção:"), this);
            txtMail->setFocus(Qt::OtherFocusReason);
            return;
        }
        QString reason;
        const QString folder = printing::MailWorkFolder::shared().path(reason);
        // An empty path comes with a reason in reason; nothing is written then.
        if (folder.isEmpty()) {
            reportFailure(reason);
            return;
        }
        // The caption and ".pdf" are cleaned together; '.' is not a forbidden character, so the
        // extension stays.
        target = folder + QLatin1Char('/') + CleanFileName(previewCaption() + QStringLiteral(".pdf"));
        printing::MailWorkFolder::shared().add(QFileInfo(target).fileName());
    }

    // Restored before each message box, so the box shows the normal cursor.
    ui::WaitCursor wait;
    QString reason;
    if (!writePdf(target, reason)) {
        wait.restore();
        reportFailure(reason);
        return;
    }
    if (!toDisk) {
        // Only the user reads the mail copy.
        if (!QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner)) {
            // A copy whose permissions cannot be narrowed is deleted rather than mailed.
            QFile::remove(target);
            wait.restore();
            reportFailure(QStringLiteral("Não foi possível proteger o ficheiro %1.").arg(target));
            return;
        }
        const printing::SmtpSettings smtp = printing::storedSmtpSettings();
        // The SMTP settings are checked only after the PDF exists; without a server or a sender
        // the dialog closes with reject.
        if (smtp.server.isEmpty() || smtp.from.isEmpty()) {
            wait.restore();
            ui::messageBox(QStringLiteral("Deve configurar o Servisor e email de Origem do SMTP (ZKardel)"),
                           ui::mb::Critical, QString(), this);
            txtMail->setFocus(Qt::OtherFocusReason);
            reject();
            return;
        }
        QString why;
        // sendPdf lets events run, and the dialog can be closed and deleted meanwhile; the
        // QPointer tells whether it still exists before any member is touched.
        QPointer<ZVSExportPDF> self(this);
        const printing::MailResult result = sendPdf(target, why);
        if (!self)
            return; // closed with its window meanwhile
        switch (result) {
        case printing::MailResult::Sent: break;
        // On cancel the dialog stays open with the same recipients for another try.
        case printing::MailResult::Cancelled:
            log::warning(zpPrinting, QStringLiteral("PDF e-mail not sent: the user cancelled the sending"));
            wait.restore();
            txtMail->setFocus(Qt::OtherFocusReason);
            return;
        case printing::MailResult::NotSent:
        case printing::MailResult::Unconfirmed: {
            // Unconfirmed: the server holds the whole message and may deliver
            // it; the user is told before sending it again.
            const bool unconfirmed = result == printing::MailResult::Unconfirmed;
            log::warning(zpPrinting,
                         QStringLiteral("PDF e-mail %1: %2")
                             .arg(unconfirmed ? QStringLiteral("not confirmed") : QStringLiteral("not sent"), why));
            wait.restore();
            ui::messageBox((unconfirmed ? QStringLiteral("O envio do e-mail não foi confirmado.")
                                        : QStringLiteral("Não foi possível enviar o e-mail.")) +
                               QLatin1Char('\n') + why,
                           unconfirmed ? ui::mb::Exclamation : ui::mb::Critical, QString(), this);
            txtMail->setFocus(Qt::OtherFocusReason);
            return;
        }
        }
    }
    // Reached by a disk export and by a sent e-mail.
    wait.restore();
    ui::messageBox(QStringLiteral("Exportação Terminada!"), ui::mb::Information, QString(), this);
    accept();
}

printing::MailResult ZVSExportPDF::sendPdf(const QString &path, QString &reason) {
    QStringList recipients;
    QString bad;
    // A recipient that does not parse is named in the reason, and nothing is sent.
    if (!printing::parseRecipients(txtMail->text(), recipients, &bad)) {
        reason = QStringLiteral("O destinatário \"%1\" não é um endereço de e-mail válido.").arg(bad);
        return printing::MailResult::NotSent;
    }
    const printing::SmtpSettings smtp = printing::storedSmtpSettings();
    const QString subject = previewCaption();
    const QString body = QStringLiteral("Segue em anexo o documento \"%1\".").arg(subject);
    const printing::Attachment attachment{path, QFileInfo(path).fileName(), "application/pdf"};

    // The transfer runs aside, the window answering meanwhile and saying
    // so (the caller shows the wait cursor); only "Cancelar" (or the close
    // box) acts, and ends the transfer.
    const QList<QWidget *> held = {optDisco, optMail, fraDisco, fraMail, cmdExportar};
    QList<QWidget *> disabled;
    // Only widgets enabled now are disabled and remembered, so any already disabled stay so when
    // the rest are enabled again.
    for (QWidget *w : held)
        if (w->isEnabled()) {
            w->setEnabled(false);
            disabled << w;
        }
    lblSending->show();
    printing::MailCancel cancel;
    // Points at a local; it is cleared before this function returns normally, so no later caller
    // reaches a dead object.
    m_cancelSend = &cancel;
    // Stays NotSent when no thread can be started.
    printing::MailResult result = printing::MailResult::NotSent;
    QString why;
    QPointer<ZVSExportPDF> self(this);
    try {
        // result and why are written by the sending code and read here only after runAside has
        // returned.
        core::runAside([&] { result = printing::sendMail(smtp, recipients, subject, body, attachment, why, &cancel); },
                       [] { ui::letEventsRun(); });
    } catch (const std::system_error &e) {
        // why then carries the system error's text, and the result stays NotSent.
        why = errors::withDetail(QStringLiteral("Não foi possível preparar o envio do e-mail."),
                                 QString::fromLocal8Bit(e.what()));
        log::ignored(zpPrinting, QStringLiteral("no thread to send the e-mail"), e);
    }
    reason = why;
    // If the dialog was deleted while events ran, its members are gone, so only the result is
    // returned.
    if (!self)
        return result;
    m_cancelSend = nullptr;
    lblSending->hide();
    for (QWidget *w : disabled)
        w->setEnabled(true);
    return result;
}

void ZVSExportPDF::cmdCancelar_Click() {
    // During a send, Cancelar stops the transfer and the dialog stays open; a later press closes
    // it.
    if (m_cancelSend)
        m_cancelSend->cancel();
    else
        reject();
}

void ZVSExportPDF::storeFolder() {
    // done and ShowExport both call this; the flag makes the second call do nothing.
    if (m_folderStored)
        return;
    m_folderStored = true;
    const QString path = lblPath->text();
    // Example: "/home/u/PDF/a.pdf" stores "/home/u/PDF/". A path without '/' stores an empty
    // value, which ShowExport treats as no stored folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!ui::saveSetting(kExporta, kExportaPDF, slash < 0 ? QString() : path.left(slash + 1)))
        log::warning(zpPrinting, QStringLiteral("PDF export: the folder could not be stored"));
}

void ZVSExportPDF::done(int result) {
    // The close box, accept and reject all pass through here.
    if (m_cancelSend) {
        // Closed while an e-mail is sent: the transfer ends, the dialog stays.
        m_cancelSend->cancel();
        return;
    }
    // The folder is stored before the dialog ends, whatever the result.
    storeFolder();
    QDialog::done(result);
}

void ZVSExportPDF::keyPressEvent(QKeyEvent *event) {
    // Esc does not close the dialog; Cancel and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zp
