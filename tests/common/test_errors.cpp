// The error reporter and its information dialog, driven as real widgets.

#include "common/data/mainmod.h"
#include "common/dialogs/PesquisaTabelas.h"
#include "common/dialogs/frmMsgINFORMA.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Holds the window title and message-label text read inside the script callback, so both can be
// checked after the blocking call that showed the dialog has returned.
struct Shown {
    QString caption;
    QString text;
};

// Answers the next information dialog with OK, keeping what it showed.
void captureNext(ui::DialogScript &script, Shown &shown) {
    // The callback keeps a reference to shown, so shown must live until the dialog has been
    // answered; returning Accepted answers the dialog as OK would.
    script.onDialog([&shown](QDialog &d) {
        shown.caption = d.windowTitle();
        // The pointer from findChild is used unchecked, so the dialog must name its message label
        // lblMensagem.
        shown.text = d.findChild<QLabel *>(QStringLiteral("lblMensagem"))->text();
        return int(QDialog::Accepted);
    });
}

// Joins UTF-8 parts with newlines, so a, empty and b give a, two newlines, then b; the expected
// texts use it for the five-line layout of heading, blank, known text, blank and bracketed detail.
QString lines(std::initializer_list<const char *> parts) {
    QStringList l;
    for (const char *p : parts)
        l << QString::fromUtf8(p);
    return l.join(u'\n');
}

} // namespace

// Erros takes description, caption and operation by reference and rewrites them, so each case
// lists both what the dialog shows and what the three strings hold afterwards.
TEST(Erros, ReportTextsAndCaptions) {
    struct Case {
        const char *what;
        int number;
        const char *description, *caption, *operation;
        QString text;
        const char *finalCaption;
        const char *descriptionBack, *operationBack;
    };
    // From the cases: number 53 with "D", "C" and "O" shows its known text, brackets the
    // description to "[ D ]" and makes the caption "C -> O". Unknown numbers such as 5 show a
    // generic heading with "[ 5 -> D ]" but hand the description back unchanged. Zero gets its own
    // heading and "[  ]". An operation of only blanks is appended with no arrow ("C   "), while a
    // tab counts as text and gets one.
    const Case cases[] = {
        {"known number", 53, "D", "C", "O",
         lines({"Processo/Validação não Executado", "", "Ficheiro Não Encontrado", "", "[ D ]"}), "C -> O", "[ D ]",
         " -> O"},
        {"connection failure", -2147467259, "x", "Ligação à Base de Dados (srv)", "Abrir Ligação",
         lines({"Processo/Validação não Executado", "",
                "Falha na Ligação ao Servidor ou não pode abrir mais Ligações na Transacção", "", "[ x ]"}),
         "Ligação à Base de Dados (srv) -> Abrir Ligação", "[ x ]", " -> Abrir Ligação"},
        {"syntax number", -2147217900, "x", "C", "",
         lines({"Processo/Validação não Executado", "", "Base de Dados já Existente", "", "[ x ]"}), "C", "[ x ]", ""},
        {"message ending in a blank", 3265, "x", "C", "",
         lines({"Processo/Validação não Executado", "", "Campo Inexistente na Tabela ", "", "[ x ]"}), "C", "[ x ]",
         ""},
        {"unknown number", 5, "D", "C", "", lines({"Ocorreu uma Falha no Sistema", "", "", "", "[ 5 -> D ]"}), "C", "D",
         ""},
        {"unknown status code", -2147217904, "D", "C", "",
         lines({"Ocorreu uma Falha no Sistema", "", "", "", "[ -2147217904 -> D ]"}), "C", "D", ""},
        {"zero", 0, "", "C", "", lines({"Não foi possivel terminar o Processo", "", "", "", "[  ]"}), "C", "[  ]", ""},
        {"blank operation", 53, "D", "C", "   ",
         lines({"Processo/Validação não Executado", "", "Ficheiro Não Encontrado", "", "[ D ]"}), "C   ", "[ D ]",
         "   "},
        {"an operation of a tab is not blank", 53, "D", "C", "\t",
         lines({"Processo/Validação não Executado", "", "Ficheiro Não Encontrado", "", "[ D ]"}), "C -> \t", "[ D ]",
         " -> \t"},
        {"empty caption", 53, "D", "", "Abrir Ligação",
         lines({"Processo/Validação não Executado", "", "Ficheiro Não Encontrado", "", "[ D ]"}), " -> Abrir Ligação",
         "[ D ]", " -> Abrir Ligação"},
    };
    // A fresh script per case keeps the dialog count and the captured texts from carrying over
    // between cases.
    for (const Case &c : cases) {
        ui::DialogScript script;
        Shown shown;
        captureNext(script, shown);
        QString description = QString::fromUtf8(c.description);
        QString caption = QString::fromUtf8(c.caption);
        QString operation = QString::fromUtf8(c.operation);
        PesquisaTabelas::Erros(c.number, description, caption, operation);
        // Exactly one dialog is shown per report, for every number in the table.
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1) << c.what;
        EXPECT_EQ(shown.text, c.text) << c.what;
        EXPECT_EQ(shown.caption, QString::fromUtf8(c.finalCaption)) << c.what;
        // The caption handed back is the same text the dialog used as its title.
        EXPECT_EQ(caption, QString::fromUtf8(c.finalCaption)) << c.what;
        EXPECT_EQ(description, QString::fromUtf8(c.descriptionBack)) << c.what;
        EXPECT_EQ(operation, QString::fromUtf8(c.operationBack)) << c.what;
    }
}

// Every size is given in twips and converted per axis: label 120 twips from the corner, frame 240
// twips wider than the label, OK centred and 300 twips under the label, 600 twips of height below
// OK, OK itself 1335 by 400 twips, and the whole frame centred on the primary screen to within a
// pixel.
TEST(frmMsgINFORMA, SizesItselfToTheMessageAndCentresOnTheScreen) {
    ui::DialogScript script;
    script.onDialog([](QDialog &d) {
        auto *label = d.findChild<QLabel *>(QStringLiteral("lblMensagem"));
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("cmdOk"));
        EXPECT_EQ(label->pos(), QPoint(ui::twipsToPixelsX(120), ui::twipsToPixelsY(120)));
        EXPECT_EQ(label->font().family(), QStringLiteral("Courier"));
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 9.75);
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        const QRect outer = d.frameGeometry();
        EXPECT_EQ(outer.width(), label->width() + ui::twipsToPixelsX(240));
        EXPECT_EQ(ok->x(), outer.width() / 2 - ok->width() / 2);
        EXPECT_EQ(ok->y(), label->y() + label->height() + ui::twipsToPixelsY(300));
        EXPECT_EQ(outer.height(), ok->y() + ok->height() + ui::twipsToPixelsY(600));
        EXPECT_EQ(ok->size(), QSize(ui::twipsToPixelsX(1335), ui::twipsToPixelsY(400)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_NEAR(outer.center().x(), screen.center().x(), 1);
        EXPECT_NEAR(outer.center().y(), screen.center().y(), 1);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Título"));
        // Neither flag is set, so the title bar offers no menu and no close button.
        EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(ok->property("Tag").toString(), QStringLiteral("1"));
        return int(QDialog::Accepted);
    });
    frmMsgINFORMA dialog;
    // The last two arguments are the title and the font family, both checked inside the callback;
    // "E" gives the left alignment checked there.
    dialog.Informacao(QStringLiteral("Uma linha & outra\rsegunda linha mais comprida"), QStringLiteral("E"),
                      QStringLiteral("Título"), QStringLiteral("Courier"));
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
}

// Only upper-case "E" and "D" pick left and right; "C", lower-case "e" and an empty letter all
// centre, so the match is case-sensitive and anything else falls back to centred.
TEST(frmMsgINFORMA, AlignmentLettersAreExact) {
    struct Case {
        const char *letter;
        Qt::Alignment expected;
    };
    const Case cases[] = {{"E", Qt::AlignLeft},
                          {"D", Qt::AlignRight},
                          {"C", Qt::AlignHCenter},
                          {"e", Qt::AlignHCenter},
                          {"", Qt::AlignHCenter}};
    for (const Case &c : cases) {
        ui::DialogScript script;
        // Left without flags, so a dialog that never ran would fail the comparison in every case.
        Qt::Alignment seen;
        script.onDialog([&seen](QDialog &d) {
            seen = d.findChild<QLabel *>(QStringLiteral("lblMensagem"))->alignment() & Qt::AlignHorizontal_Mask;
            return int(QDialog::Accepted);
        });
        frmMsgINFORMA dialog;
        dialog.Informacao(QStringLiteral("x"), QString::fromLatin1(c.letter));
        EXPECT_EQ(seen, c.expected) << c.letter;
    }
}

// The callback shows the dialog itself, sends the key to the focused OK button and returns
// d.result(), so the key rather than the script decides the outcome; both keys must hide the
// dialog.
TEST(frmMsgINFORMA, EnterAndEscPressOk) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        ui::DialogScript script;
        bool hidden = false;
        script.onDialog([&](QDialog &d) {
            d.show();
            auto *ok = d.findChild<QPushButton *>(QStringLiteral("cmdOk"));
            ok->setFocus();
            QTest::keyClick(ok, key);
            hidden = d.isHidden();
            return d.result();
        });
        frmMsgINFORMA dialog;
        dialog.Informacao(QStringLiteral("mensagem"), QStringLiteral("C"));
        EXPECT_TRUE(hidden) << key;
        // Called without a title, the dialog keeps "Informação" as its title after closing.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Informação"));
    }
}

// A wait cursor is pushed first; inside the dialog the current override must be the arrow, and
// once Informacao returns the wait cursor must be the current override again.
TEST(frmMsgINFORMA, ShowsTheArrowAndGivesTheHourglassBack) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui::DialogScript script;
    Qt::CursorShape during = Qt::BlankCursor;
    script.onDialog([&](QDialog &) {
        during = QApplication::overrideCursor()->shape();
        return int(QDialog::Accepted);
    });
    frmMsgINFORMA dialog;
    dialog.Informacao(QStringLiteral("x"), QStringLiteral("C"));
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Pops the override pushed above so later tests start without one.
    QApplication::restoreOverrideCursor();
}

// Half a screen width of W characters makes a frame wider than the screen; centring then puts its
// left edge before the screen's, so the position is not clamped to the screen.
TEST(frmMsgINFORMA, AMessageWiderThanTheScreenStartsLeftOfIt) {
    ui::DialogScript script;
    QRect outer;
    script.onDialog([&](QDialog &d) {
        outer = d.frameGeometry();
        return int(QDialog::Accepted);
    });
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    frmMsgINFORMA dialog;
    dialog.Informacao(QString(screen.width() / 2, u'W'), QStringLiteral("C"));
    EXPECT_GT(outer.width(), screen.width());
    EXPECT_LT(outer.left(), screen.left());
}

// The constructor takes its window icon from MainMod::picIconeAplicacao; equal cache keys show it
// is that same icon. The global is reset afterwards so later dialogs start without it.
TEST(frmMsgINFORMA, TakesTheSharedIcon) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    MainMod::picIconeAplicacao = QIcon(pixmap);
    frmMsgINFORMA withIcon;
    EXPECT_FALSE(withIcon.windowIcon().isNull());
    EXPECT_EQ(withIcon.windowIcon().cacheKey(), MainMod::picIconeAplicacao.cacheKey());
    MainMod::picIconeAplicacao = QIcon();
}
