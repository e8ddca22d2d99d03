#include "app/shell/frmConfig.h"

#include "common/controls/Inteiro.h"
#include "common/data/connexao.h"
#include "common/data/lookups.h"
#include "common/data/mainmod.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "common/ui/forms.h"
#include "common/ui/keyboard.h"
#include "platform/db/connection.h"
#include "platform/ui/twips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace zp {

namespace {

const QString kParamGeral = QStringLiteral("ParamGeral");

QRect twipRect(const QWidget *w, int left, int top, int width, int height) {
    return QRect(ui::twipsToPixelsX(left, w), ui::twipsToPixelsY(top, w), ui::twipsToPixelsX(width, w),
                 ui::twipsToPixelsY(height, w));
}

// A label whose text ends, after a run of blanks, with a unit. The blanks'
// width depends on the font: when the whole text does not fit, the unit is
// drawn at the right end instead of being cut off.
class UnitLabel : public QLabel {
public:
    using QLabel::QLabel;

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
        label->setGeometry(twipRect(this, left, top, width, 255));
        return label;
    };
    auto addFolderBox = [this](const char *name, int top) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(200);
        box->setGeometry(twipRect(this, 120, top, 8115, 315));
        box->setProperty("Tag", QStringLiteral("1"));
        ui::selectAllOnFocus(box);
        box->installEventFilter(this);
        return box;
    };
    auto addPicker = [this](const char *name, const QString &caption, int top) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(twipRect(this, 8280, top, 495, 315));
        button->setFocusPolicy(Qt::ClickFocus);   // skipped by the Tab key
        button->setAutoDefault(false);
        return button;
    };

    addLabel(QStringLiteral("Caminho da Directoria de Recepção de Ficheiros"), 120, 120, 8655);
    txtCaminhoGeral_Recpcao = addFolderBox("txtCaminhoGeral_Recpcao", 375);
    cmdPesquisaDirectorio_Recepcao = addPicker("cmdPesquisaDirectorio_Recepcao", QStringLiteral("&R"), 375);

    addLabel(QStringLiteral("Caminho da Directoria de Envio de Ficheiros"), 120, 810, 8655);
    txtCaminhoGeral_Envio = addFolderBox("txtCaminhoGeral_Envio", 1065);
    cmdPesquisaDirectorio_Envio = addPicker("cmdPesquisaDirectorio_Envio", QStringLiteral("&E"), 1065);

    auto *lblTempoEnvio = new UnitLabel(
        QStringLiteral("Tempo para verificação de Envio / Recepção de Ficheiros") + QString(65, QLatin1Char(' ')) +
            QStringLiteral("(Seguntos)"),
        this);
    lblTempoEnvio->setObjectName(QStringLiteral("lblTempoEnvio"));
    lblTempoEnvio->setGeometry(twipRect(this, 120, 1590, 7515, 255));
    eintSegundos = new Inteiro(this);
    eintSegundos->setObjectName(QStringLiteral("eintSegundos"));
    eintSegundos->setGeometry(twipRect(this, 7710, 1530, 1065, 330));
    eintSegundos->setProperty("Tag", QStringLiteral("1"));
    eintSegundos->setMinimo(5);
    eintSegundos->setMaximo(60);

    chkArranqueAutomatico = new QCheckBox(
        QStringLiteral("Arranque Automático do \"Controlador de Ficheiros\" no abrir a Aplicação"), this);
    chkArranqueAutomatico->setObjectName(QStringLiteral("chkArranqueAutomatico"));
    chkArranqueAutomatico->setGeometry(twipRect(this, 120, 2040, 8655, 315));
    chkArranqueAutomatico->setProperty("Tag", QStringLiteral("1"));

    cmdGravar = new QPushButton(QStringLiteral("&Gravar"), this);
    cmdGravar->setObjectName(QStringLiteral("cmdGravar"));
    cmdGravar->setGeometry(twipRect(this, 5985, 2760, 1335, 405));
    cmdGravar->setProperty("Tag", QStringLiteral("1"));
    cmdGravar->setAutoDefault(false);

    cmdFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    cmdFechar->setObjectName(QStringLiteral("cmdFechar"));
    cmdFechar->setGeometry(twipRect(this, 7440, 2760, 1335, 405));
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
    // Every step ignores its own failure.
    try {
        if (!MainMod::picIconeAplicacao.isNull())
            setWindowIcon(MainMod::picIconeAplicacao);
    } catch (...) {
    }
    try {
        eintSegundos->setMinimo(2);
        eintSegundos->setMaximo(60);
    } catch (...) {
    }
    try {
        txtCaminhoGeral_Recpcao->setText(
            MainMod::Valor_Campo_str(kParamGeral, QStringLiteral("CaminhoGeral_Recepcao")));
        txtCaminhoGeral_Envio->setText(MainMod::Valor_Campo_str(kParamGeral, QStringLiteral("CaminhoGeral_Envio")));
    } catch (...) {
    }
    try {
        const QString tempo = MainMod::Valor_Campo_str(kParamGeral, QStringLiteral("TempoEnvio"));
        eintSegundos->setValor(text::readCurrency(tempo));
    } catch (...) {
        eintSegundos->setValor(Currency(0));
    }
    try {
        chkArranqueAutomatico->setChecked(false);
        chkArranqueAutomatico->setChecked(
            MainMod::Valor_Campo_str(kParamGeral, QStringLiteral("ArranqueAutomatico")) == QStringLiteral("S"));
    } catch (...) {
    }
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
    db::Connection conn;
    bool opened = false;
    try {
        opened = Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, false);
    } catch (...) {
        opened = false;
    }
    if (!opened)
        return;

    const QString recepcao = txtCaminhoGeral_Recpcao->text();
    const QString envio = txtCaminhoGeral_Envio->text();
    qint64 segundos = 0;
    try {
        segundos = eintSegundos->Valor().raw() / Currency::Scale;
    } catch (...) {
    }
    const QString arranque = chkArranqueAutomatico->isChecked() ? QStringLiteral("S") : QStringLiteral("N");

    // A failing step is skipped silently; no message either way.
    try {
        QVariant first = conn.scalar(QStringLiteral("select NumRegisto from ParamGeral order by NumRegisto"));
        try {
            if (first.isNull()) {
                conn.execute(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio, "
                                            "TempoEnvio, ArranqueAutomatico) values (?, ?, ?, ?)"),
                             {recepcao, envio, segundos, arranque});
            } else {
                conn.execute(QStringLiteral("update ParamGeral set CaminhoGeral_Recepcao = ?, "
                                            "CaminhoGeral_Envio = ?, TempoEnvio = ?, ArranqueAutomatico = ? "
                                            "where NumRegisto = ?"),
                             {recepcao, envio, segundos, arranque, first});
            }
        } catch (...) {
            // One value the column refuses (a folder longer than its width)
            // must not cost the others: each column is then written alone.
            if (first.isNull()) {
                conn.execute(QStringLiteral("insert into ParamGeral (ArranqueAutomatico) values (?)"), {arranque});
                first = conn.scalar(QStringLiteral("select NumRegisto from ParamGeral order by NumRegisto"));
            }
            const struct {
                const char *column;
                QVariant value;
            } columns[] = {{"CaminhoGeral_Recepcao", recepcao},
                           {"CaminhoGeral_Envio", envio},
                           {"TempoEnvio", segundos},
                           {"ArranqueAutomatico", arranque}};
            for (const auto &c : columns) {
                try {
                    conn.execute(QStringLiteral("update ParamGeral set %1 = ? where NumRegisto = ?")
                                     .arg(QLatin1String(c.column)),
                                 {c.value, first});
                } catch (...) {
                }
            }
        }
    } catch (...) {
    }
    try {
        conn.close();
    } catch (...) {
    }
    QCoreApplication::processEvents();
    cmdFechar->setFocus();
}

void frmConfig::browseInto(QLineEdit *box, const QString &prompt) {
    const QString folder = Tessun::BrowseForFolder(this, prompt);
    if (!folder.isEmpty())
        box->setText(folder);
    QCoreApplication::processEvents();
    box->setFocus();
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
    if (event->type() == QEvent::FocusOut &&
        (watched == txtCaminhoGeral_Recpcao || watched == txtCaminhoGeral_Envio))
        endWithSeparator(static_cast<QLineEdit *>(watched));
    return QWidget::eventFilter(watched, event);
}

} // namespace zp
