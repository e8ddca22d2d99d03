/*
 * Shows a fixed-size modal box with the program's title, its version, an etched separator and an
 * OK button. The constructor lays the controls out in twips and calls Load, which fills in the
 * icon, title and version. showEvent centres the box and gives OK the focus each time it is shown.
 * showModal owns the box on its stack for the length of the modal run.
 */
#include "app/shell/frmAbout.h"

#include "app/shell/version.h"
#include "common/data/mainmod.h"
#include "common/ui/forms.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "platform/ui/twips.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace zp {

namespace {

// An etched separator: a grey line with a white line of double width under it.
class EtchedLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The grey line fills the top pixel row and the white line the two rows below it, so the
    // widget needs a height of at least three pixels.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(0, 0, width(), 1, QColor(128, 128, 128));
        p.fillRect(0, 1, width(), 2, Qt::white);
    }
};

} // namespace

frmAbout::frmAbout(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    ui::offerNoMinimiseOrMaximise(this);
    setFixedSize(ui::twipsToPixelsX(5730, this), ui::twipsToPixelsY(3435, this));

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPointSizeF(9.75);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setGeometry(ui::twipsRect(this, 240, 240, 5100, 480));

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(ui::twipsRect(this, 240, 780, 5100, 225));

    Line1 = new EtchedLine(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(ui::twipsRect(this, 90, 2340, 5550, 45));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(ui::twipsRect(this, 4245, 2625, 1260, 345));
    // As default and auto-default button, OK is pressed by Enter from anywhere in the box.
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // Esc closes the box through QDialog::reject: cmdOK is also the cancel button.

    Load();
}

void frmAbout::Load() {
    // The shared application icon is used when it is set; otherwise the box borrows the icon of
    // the window it opens over.
    if (!MainMod::picIconeAplicacao.isNull())
        setWindowIcon(MainMod::picIconeAplicacao);
    else if (parentWidget())
        setWindowIcon(parentWidget()->window()->windowIcon());
    const QString title = shell::programTitle();
    setWindowTitle(QStringLiteral("Informações ") + title);
    lblTitle->setText(title);
    lblVersion->setText(QStringLiteral("Versão %1.%2.%3")
                            .arg(shell::kVersionMajor)
                            .arg(shell::kVersionMinor)
                            .arg(shell::kVersionRevision));
}

void frmAbout::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    try {
        // A centring failure is only logged, so the box still shows where the window system put
        // it.
        Tessun::CenterForm(this);
    } catch (const Error &e) {
        log::warning(zpShell, QStringLiteral("Centring: %1").arg(e.description()));
    }
    // Focus is set after centring, on every show, so Enter and Space act on OK.
    cmdOK->setFocus();
}

void frmAbout::showModal(QWidget *parent) {
    // The box lives on the stack and is destroyed when showModal returns.
    frmAbout box(parent);
    ui::execDialog(box);
}

} // namespace zp
