// The information and confirmation dialogs on a real X server with a window
// manager: the outer rectangle, frame included, has the designed size and
// place, and the fixed confirmation dialog is a utility window that cannot
// be resized or maximised.
// The offscreen platform draws no real frame, so the checks run in a child
// run of this program under Xvfb and openbox.

#include "common/dialogs/frmMsgBox.h"
#include "common/dialogs/frmMsgINFORMA.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "support/x11display.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace zp;
namespace x11 = zp::test::x11;

namespace {

std::string text(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QRect screenArea() { return QGuiApplication::primaryScreen()->geometry(); }

void informationDialogs() {
    const QString messages[] = {QStringLiteral("Ok"),
                                QStringLiteral("Processo/Validação não Executado\r\rFicheiro Não Encontrado\r\r[ x ]")};
    for (const QString &message : messages) {
        SCOPED_TRACE(message.toStdString());
        ui::DialogScript script;
        script.onDialog([&](QDialog &d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            const QRect outer = x11::settledFrame(d);
            EXPECT_NE(text(outer), text(d.geometry())) << "no frame: no window manager?";
            const QLabel *label = d.findChild<QLabel *>(QStringLiteral("lblMensagem"));
            const int width = label->width() + ui::twipsToPixelsX(240);
            const int height = label->y() + label->height() + ui::twipsToPixelsY(300 + 400 + 600);
            const QRect area = screenArea();
            const QRect expected(area.width() / 2 - width / 2, area.height() / 2 - height / 2, width, height);
            EXPECT_EQ(text(outer), text(expected));
            d.findChild<QPushButton *>(QStringLiteral("cmdOk"))->click();
            return d.result();
        });
        frmMsgINFORMA dialog;
        dialog.Informacao(message, QStringLiteral("C"));
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
    }
}

void confirmationDialogs() {
    struct Case {
        int length;
        const char *caption1;
        int outerHeight; // twips
    } cases[] = {
        {44, "&Sim", 1570},
        {150, "&Sim", 2370},
        {250, "&Sim", 2025},
        {10, "1234567890123456789", 1850},
    };
    int firstTop = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ui::DialogScript script;
        script.onDialog([&](QDialog &d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            const QRect outer = x11::settledFrame(d);
            EXPECT_NE(text(outer), text(d.geometry())) << "no frame: no window manager?";
            EXPECT_EQ(outer.height(), ui::twipsToPixelsY(c.outerHeight));
            EXPECT_EQ(d.width(), ui::twipsToPixelsX(4470)); // the client's designed width
            EXPECT_EQ(outer.left(), screenArea().width() / 2 - outer.width() / 2);
            // Centred with the designed size: the top edge is the same for every question.
            if (firstTop < 0)
                firstTop = outer.top();
            EXPECT_EQ(outer.top(), firstTop);
            // A utility window of a fixed size: no minimise or maximise button.
            const QString type = x11::windowProperty(d, "_NET_WM_WINDOW_TYPE");
            EXPECT_TRUE(type.contains(QLatin1String("= _NET_WM_WINDOW_TYPE_UTILITY"))) << type.toStdString();
            const QString actions = x11::windowProperty(d, "_NET_WM_ALLOWED_ACTIONS");
            EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"))) << actions.toStdString();
            EXPECT_FALSE(actions.contains(QLatin1String("MAXIMIZE"))) << actions.toStdString();
            EXPECT_FALSE(actions.contains(QLatin1String("RESIZE"))) << actions.toStdString();
            d.findChild<QPushButton *>(QStringLiteral("cmdOpcao_1"))->click();
            return d.result();
        });
        const QString question = QStringLiteral("i ").repeated(c.length).left(c.length);
        EXPECT_EQ(frmMsgBox::Mensagem_int(question, 1, QString::fromUtf8(c.caption1)), 1);
    }
}

TEST(DialogFramesX11, OuterRectanglesAsDesigned) {
    if (!x11::inChild()) {
        x11::runInChild(QStringLiteral("DialogFramesX11.OuterRectanglesAsDesigned"));
        return;
    }
    informationDialogs();
    confirmationDialogs();
}

} // namespace
