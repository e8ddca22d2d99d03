// Every caption of the shared dialogs fits its control in the program's fonts.

#include "common/dialogs/frmMsgBox.h"
#include "common/dialogs/frmMsgINFORMA.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Captions are joined with newlines, so an empty list compares equal to "" and a failure prints
// each cut caption on its own line.
std::string joined(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

TEST(CaptionsFit, CutCaptionsAreFoundAndGrownToTheirText) {
    // A window sized for a narrower font: every control is too small for its text.
    QWidget window;
    window.setObjectName(QStringLiteral("janela"));
    // A 200 by 120 window with controls far narrower than their texts, as if sized for a smaller
    // font.
    window.resize(200, 120);
    auto *label = new QLabel(QStringLiteral("Localização em Disco"), &window);
    auto *check = new QCheckBox(QStringLiteral("&Marcar o texto encontrado"), &window);
    auto *option = new QRadioButton(QStringLiteral("&E-mail"), &window);
    auto *button = new QPushButton(QStringLiteral("&Procurar Tudo"), &window);
    auto *list = new QTreeWidget(&window);
    list->setHeaderLabels({QStringLiteral("Data de modificação"), QStringLiteral("Oculta")});
    list->header()->setStretchLastSection(false);
    list->header()->resizeSection(0, 20);
    // A zero-width section shows no text, so it must not be reported as cut and must stay at zero
    // after fitting.
    list->header()->resizeSection(1, 0); // a hidden sort column shows nothing
    label->setGeometry(0, 0, 40, 15);
    // At x 190 with width 30 the box already passes the 200-pixel edge, so fitting has to move it
    // left to keep it inside the window.
    check->setGeometry(190, 20, 30, 15); // near the right edge: it moves left
    option->setGeometry(0, 40, 20, 15);
    button->setGeometry(0, 60, 30, 20);
    list->setGeometry(0, 80, 200, 40);

    // Before the window is shown, cutCaptions must report every control whose text does not fit,
    // including the 20-pixel first header section.
    const QStringList cut = test::cutCaptions(&window);
    for (const char *caption :
         {"Localização em Disco", "&Marcar o texto encontrado", "&E-mail", "&Procurar Tudo", "Data de modificação"})
        EXPECT_TRUE(cut.join(QLatin1Char('\n')).contains(QString::fromUtf8(caption))) << caption;
    EXPECT_FALSE(cut.join(QLatin1Char('\n')).contains(QStringLiteral("Oculta")));

    // Shown, as every window of the program, with its captions fitted.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Once the window is exposed nothing may be cut, which shows that showing a window fits its
    // captions.
    EXPECT_EQ(joined(test::cutCaptions(&window)), "");
    EXPECT_LE(check->geometry().right(), window.width() - 1) << "kept inside its window";
    // The label keeps its origin, so fitting widens a control toward the right and moves it only
    // when it would leave the window.
    EXPECT_EQ(label->pos(), QPoint(0, 0)) << "grows to the right";
    EXPECT_EQ(list->header()->sectionSize(1), 0);
}

TEST(CaptionsFit, SharedDialogs) {
    // Each case gives a question, two button captions and the cancel flag passed to Mensagem_int.
    // The last case is long and full of wide letters so that its label wraps over several lines.
    struct Case {
        const char *question, *first, *second;
        bool cancel;
    } questions[] = {
        {"Continuar?", "&Sim", "&Não", true},
        {"Deseja eliminar a equivalência seleccionada?", "&Sim", "&Não", false},
        {"Gravar as alterações?", "&Gravar", "&Descartar", true},
        {"Um texto muito comprido que faz o rótulo quebrar em várias linhas dentro da largura do diálogo de "
         "confirmação, com palavras Maiúsculas e minúsculas bem largas: WWWWW MMMMM",
         "Confirmar e Continuar", "Voltar e Corrigir", true},
    };
    for (const Case &c : questions) {
        ui::DialogScript script;
        // The handler shows each dialog and checks that no caption is cut, that there are no
        // minimise or maximise buttons, and that the size is fixed. It then answers Rejected.
        script.onDialog([&](QDialog &d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            EXPECT_EQ(joined(test::cutCaptions(&d)), "") << c.question;
            EXPECT_TRUE(ui::offersNoMinimiseOrMaximise(&d));
            // Equal minimum and maximum sizes mean the dialog cannot be resized.
            EXPECT_EQ(d.minimumSize(), d.maximumSize()) << "a fixed dialog";
            return int(QDialog::Rejected);
        });
        frmMsgBox::Mensagem_int(QString::fromUtf8(c.question), 1, QString::fromUtf8(c.first),
                                QString::fromUtf8(c.second), c.cancel);
    }

    ui::DialogScript script;
    script.onDialog([&](QDialog &d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(joined(test::cutCaptions(&d)), "");
        return int(QDialog::Accepted);
    });
    frmMsgINFORMA info;
    // The \r\r pairs split the text into separate lines, and the last line uses wide letters to
    // stress the width.
    info.Informacao(QStringLiteral("Processo/Validação não Executado\r\rFicheiro Não Encontrado\r\r[ WWW ]"),
                    QStringLiteral("C"));
}

TEST(CaptionsFit, MessageAndInputBoxes) {
    // Real boxes, without a script: each is walked once it is up, then answered.
    QStringList cut;
    int walked = 0;
    // Each box call blocks until it is answered, so a 10 ms timer looks for the active modal
    // widget. Each visible box it finds is walked for cut captions, then answered by clicking its
    // first button or by closing it.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        cut << test::cutCaptions(box);
        ++walked;
        if (auto *button = box->findChild<QAbstractButton *>())
            button->click();
        else
            box->close();
    });
    poll.start();
    ui::inputBox(QStringLiteral("Nome da Entidade"), QStringLiteral("Alteração de Conteúdos"),
                 QStringLiteral("Entidade"));
    ui::inputBox(QStringLiteral("Caption do Botão"), QStringLiteral("Alteração de Nomes"), QStringLiteral("&Sair"));
    ui::messageBox(QStringLiteral("Não foi possível ler os contactos!"), ui::mb::Critical);
    ui::messageBox(QStringLiteral("Deseja gravar as alterações?"), ui::mb::YesNoCancel | ui::mb::Question,
                   QStringLiteral("Confirmação"));
    poll.stop();
    // Four boxes were opened, so exactly four walks must have happened.
    EXPECT_EQ(walked, 4);
    EXPECT_EQ(joined(cut), "");
}

} // namespace
