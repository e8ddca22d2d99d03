#include "app/shell/frmConfig.h"

#include "app/shell/generalsettings.h"
#include "common/controls/Inteiro.h"
#include "common/data/mainmod.h"
#include "common/text/strings.h"
#include "common/ui/forms.h"
#include "common/ui/keyboard.h"
#include "platform/core/events.h"
#include "platform/ui/twips.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace zp {

namespace {

// A label whose text ends, after a run of blanks, with a unit. The blanks'
// width depends on the font: when the whole text does not fit, the unit is
// drawn at the right end instead of being cut off.
class UnitLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The room the caption needs drawn as below, head and unit one blank
    // apart: the caption fitting must not widen the label under the box
    // beside it for the run of blanks.
    QSize sizeHint() const override {
        const QString all = text();
        const int run = int(all.indexOf(QStringLiteral("  ")));
        QSize hint = QLabel::sizeHint();
        if (run < 0)
            return hint;
        const QMargins margins = contentsMargins();
        const int compact = fontMetrics().horizontalAdvance(all.left(run) + QLatin1Char(' ') + all.mid(run).trimmed() +
                                                            QLatin1Char(' '));
        hint.setWidth(std::min(hint.width(), compact + margins.left() + margins.right() + 2 * margin()));
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override {
        const QString all = text();
        const QRect area = contentsRect();
        const int run = int(all.indexOf(QStringLiteral("  ")));
        if (run < 0 || fontMetrics().horizontalAdvance(all) <= area.width()) {
            QLabel::paintEvent(event);
            return;
        }
        const QString unit = all.mid(run).trimmed();
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const int unitWidth = fontMetrics().horizontalAdvance(unit + QLatin1Char(' '));
        const QRect headArea(area.left(), area.top(), std::max(0, area.width() - unitWidth), area.height());
        p.drawText(headArea, Qt::AlignLeft | Qt::AlignVCenter, all.left(run));
        p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, unit);
    }
};

} // namespace

frmConfig::frmConfig(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Configurações do Programa"));
    setFixedSize(ui::twipsToPixelsX(8895, this), ui::twipsToPixelsY(3630, this));

    auto addLabel = [this](const QString &text, int left, int top, int width) {
        auto *label = new QLabel(text, this);
        label->setGeometry(ui::twipsRect(this, left, top, width, 255));
        return label;
    };
    auto addFolderBox = [this](const char *name, int top) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(200);
        box->setGeometry(ui::twipsRect(this, 120, top, 8115, 315));
        box->setProperty("Tag", QStringLiteral("1"));
        ui::selectAllOnFocus(box);
        box->installEventFilter(this);
        return box;
    };
    auto addPicker = [this](const char *name, const QString &caption, int top) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(ui::twipsRect(this, 8280, top, 495, 315));
        button->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
        button->setAutoDefault(false);
        return button;
    };

    addLabel(QStringLiteral("Caminho da Directoria de Recepção de Ficheiros"), 120, 120, 8655);
    txtCaminhoGeral_Recpcao = addFolderBox("txtCaminhoGeral_Recpcao", 375);
    cmdPesquisaDirectorio_Recepcao = addPicker("cmdPesquisaDirectorio_Recepcao", QStringLiteral("&R"), 375);

    addLabel(QStringLiteral("Caminho da Directoria de Envio de Ficheiros"), 120, 810, 8655);
    txtCaminhoGeral_Envio = addFolderBox("txtCaminhoGeral_Envio", 1065);
    cmdPesquisaDirectorio_Envio = addPicker("cmdPesquisaDirectorio_Envio", QStringLiteral("&E"), 1065);

    auto *lblTempoEnvio = new UnitLabel(QStringLiteral("Tempo para verificação de Envio / Recepção de Ficheiros") +
                                            QString(65, QLatin1Char(' ')) + QStringLiteral("(Seguntos)"),
                                        this);
    lblTempoEnvio->setObjectName(QStringLiteral("lblTempoEnvio"));
    lblTempoEnvio->setGeometry(ui::twipsRect(this, 120, 1590, 7515, 255));
    eintSegundos = new Inteiro(this);
    eintSegundos->setObjectName(QStringLiteral("eintSegundos"));
    eintSegundos->setGeometry(ui::twipsRect(this, 7710, 1530, 1065, 330));
    eintSegundos->setProperty("Tag", QStringLiteral("1"));
    eintSegundos->setMinimo(5);
    eintSegundos->setMaximo(60);

    chkArranqueAutomatico =
        new QCheckBox(QStringLiteral("Arranque Automático do \"Controlador de Ficheiros\" no abrir a Aplicação"), this);
    chkArranqueAutomatico->setObjectName(QStringLiteral("chkArranqueAutomatico"));
    chkArranqueAutomatico->setGeometry(ui::twipsRect(this, 120, 2040, 8655, 315));
    chkArranqueAutomatico->setProperty("Tag", QStringLiteral("1"));

    cmdGravar = new QPushButton(QStringLiteral("&Gravar"), this);
    cmdGravar->setObjectName(QStringLiteral("cmdGravar"));
    cmdGravar->setGeometry(ui::twipsRect(this, 5985, 2760, 1335, 405));
    cmdGravar->setProperty("Tag", QStringLiteral("1"));
    cmdGravar->setAutoDefault(false);

    cmdFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    cmdFechar->setObjectName(QStringLiteral("cmdFechar"));
    cmdFechar->setGeometry(ui::twipsRect(this, 7440, 2760, 1335, 405));
    cmdFechar->setProperty("Tag", QStringLiteral("1"));
    cmdFechar->setAutoDefault(false);

    setTabOrder(txtCaminhoGeral_Recpcao, txtCaminhoGeral_Envio);
    setTabOrder(txtCaminhoGeral_Envio, eintSegundos);
    setTabOrder(eintSegundos, chkArranqueAutomatico);
    setTabOrder(chkArranqueAutomatico, cmdGravar);
    setTabOrder(cmdGravar, cmdFechar);

    connect(cmdGravar, &QPushButton::clicked, this, &frmConfig::cmdGravar_Click);
    connect(cmdFechar, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdPesquisaDirectorio_Recepcao, &QPushButton::clicked, this,
            &frmConfig::cmdPesquisaDirectorio_Recepcao_Click);
    connect(cmdPesquisaDirectorio_Envio, &QPushButton::clicked, this, &frmConfig::cmdPesquisaDirectorio_Envio_Click);
    ui::installControlEnter(this);

    Load();
}

void frmConfig::Load() {
    if (!MainMod::picIconeAplicacao.isNull())
        setWindowIcon(MainMod::picIconeAplicacao);
    eintSegundos->setMinimo(2);
    eintSegundos->setMaximo(60);
    // Opened in an event pass while a supplier order is written aside, the
    // read could wait on that order's lock with the window frozen: it runs
    // once the order is written, the fields and "Gravar" held back meanwhile.
    const bool later = core::workingAside();
    if (later)
        setInputsEnabled(false);
    const QPointer<frmConfig> self(this);
    core::whenNoWorkAside([self, later] {
        if (!self)
            return;
        self->showSettings(shell::GeneralSettings::read());
        if (later)
            self->setInputsEnabled(true);
    });
}

void frmConfig::setInputsEnabled(bool enabled) {
    for (QWidget *input : std::initializer_list<QWidget *>{txtCaminhoGeral_Recpcao, cmdPesquisaDirectorio_Recepcao,
                                                           txtCaminhoGeral_Envio, cmdPesquisaDirectorio_Envio,
                                                           eintSegundos, chkArranqueAutomatico, cmdGravar})
        input->setEnabled(enabled);
}

void frmConfig::showSettings(const shell::GeneralSettings &settings) {
    txtCaminhoGeral_Recpcao->setText(settings.caminhoRecepcao);
    txtCaminhoGeral_Envio->setText(settings.caminhoEnvio);
    // Shown as read: the field brings it into 2..60 when it loses the focus.
    eintSegundos->setValor(settings.segundos);
    chkArranqueAutomatico->setChecked(settings.arranqueAutomatico);
}

void frmConfig::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // Working windows open at the top left corner of the workspace.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->move(0, 0);
}

void frmConfig::cmdGravar_Click() {
    shell::GeneralSettings settings;
    settings.caminhoRecepcao = txtCaminhoGeral_Recpcao->text();
    settings.caminhoEnvio = txtCaminhoGeral_Envio->text();
    settings.segundos = eintSegundos->Valor();
    settings.arranqueAutomatico = chkArranqueAutomatico->isChecked();
    // A supplier order written aside holds the database's write lock, and a
    // click that came in one of its event passes could not let events run
    // while it waits: the save, as clicked, goes once the order is written.
    const QPointer<frmConfig> self(this);
    core::whenNoWorkAside([settings, self] {
        if (settings.write() && self)
            self->afterSave();
    });
}

void frmConfig::afterSave() {
    const QPointer<QPushButton> fechar(cmdFechar);
    ui::letEventsRun();
    if (fechar)
        fechar->setFocus();
}

void frmConfig::browseInto(QLineEdit *box, const QString &prompt) {
    const QPointer<QLineEdit> target(box);
    const QString folder = Tessun::BrowseForFolder(this, prompt, box->text());
    if (!target)
        return;
    if (!folder.isEmpty())
        target->setText(folder);
    ui::letEventsRun();
    if (target)
        target->setFocus();
}

void frmConfig::cmdPesquisaDirectorio_Recepcao_Click() {
    browseInto(txtCaminhoGeral_Recpcao, QStringLiteral("Indique o caminho para RECEPÇÃO :"));
}

void frmConfig::cmdPesquisaDirectorio_Envio_Click() {
    browseInto(txtCaminhoGeral_Envio, QStringLiteral("Indique o caminho para ENVIO :"));
}

void frmConfig::endWithSeparator(QLineEdit *box) {
    // A folder typed or chosen ends with the separator; one already ending in
    // either separator is left alone.
    const QString folder = box->text();
    if (text::isBlank(folder))
        return;
    const QChar last = folder.back();
    if (last != QLatin1Char('/') && last != QLatin1Char('\\'))
        box->setText(folder + QLatin1Char('/'));
}

bool frmConfig::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut && (watched == txtCaminhoGeral_Recpcao || watched == txtCaminhoGeral_Envio))
        endWithSeparator(static_cast<QLineEdit *>(watched));
    return QWidget::eventFilter(watched, event);
}

} // namespace zp
