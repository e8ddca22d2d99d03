// The printing progress window: texts, Cancel, a fresh window after closing,
// and nothing shown under another modal window; the document layer's Wait
// reaches it.

#include "common/ui/forms.h"
#include "platform/core/events.h"
#include "platform/ui/dialogs.h"
#include "printing/cPrinter.h"
#include "printing/preview/ZVSProcessando.h"
#include "printing/progress.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zp::ZVSProcessando;

namespace {

class PreviewProgress : public ::testing::Test {
protected:
    void TearDown() override {
        // Closing comes first so the window's deletion is queued. Letting events run then carries
        // that deletion out, so the next test starts with no shared window left over.
        ZVSProcessando::closeShared();
        zp::ui::letEventsRun();
    }
};

// Asks zp::Gerex whether a window is registered as loaded under this lowercase name. The test uses
// it to check that closeShared also removes the registration.
bool isLoaded() {
    QString name = QStringLiteral("zvsprocessando");
    return zp::Gerex::IsLoaded(name);
}

} // namespace

// ActInfo returns true while the user has not pressed Cancel. The first call creates the shared
// window and shows it.
TEST_F(PreviewProgress, ShowsTheTextsAndGoesOnUntilCancel) {
    EXPECT_TRUE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 1"), QStringLiteral("Relatório")));
    QPointer<ZVSProcessando> w = ZVSProcessando::current();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // The window must not be modal, so the printing loop can keep calling ActInfo while it is on
    // screen.
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(isLoaded());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Imprimindo..."));
    EXPECT_EQ(w->lblTitulo->text(), QStringLiteral("Relatório"));
    EXPECT_EQ(w->lblInfo->text(), QStringLiteral("Imprimindo Página 1"));
    EXPECT_EQ(w->cmdCancelar->text(), QStringLiteral("&Cancelar"));

    // A second call with the same title reuses the window and only replaces the info text.
    EXPECT_TRUE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 2"), QStringLiteral("Relatório")));
    EXPECT_EQ(ZVSProcessando::current(), w.data()); // one shared window
    EXPECT_EQ(w->lblInfo->text(), QStringLiteral("Imprimindo Página 2"));

    w->cmdCancelar->click();
    // Once cancelled, every later call returns false, not just the first one after the click; both
    // page 3 and page 4 are refused.
    EXPECT_FALSE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 3"), QStringLiteral("Relatório")));
    EXPECT_FALSE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 4"), QStringLiteral("Relatório")));

    // Closing releases it: the next opening starts with "go on".
    ZVSProcessando::closeShared();
    // current() is cleared at once, but the widget itself is deleted later. That is why w is still
    // alive here and only turns null after the events run.
    EXPECT_EQ(ZVSProcessando::current(), nullptr);
    EXPECT_FALSE(isLoaded());
    zp::ui::letEventsRun();
    EXPECT_TRUE(w.isNull());
    // The new window starts with "go on" and takes the title passed in this call, not the earlier
    // one.
    EXPECT_TRUE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 1"), QStringLiteral("Outro")));
    ASSERT_NE(ZVSProcessando::current(), nullptr);
    EXPECT_EQ(ZVSProcessando::current()->lblTitulo->text(), QStringLiteral("Outro"));
}

TEST_F(PreviewProgress, UnderAModalWindowNothingIsShownAndItGoesOn) {
    // A cancelled, visible window is closed; a fresh hidden one takes the texts.
    ASSERT_TRUE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 1"), QStringLiteral("Doc")));
    QPointer<ZVSProcessando> before = ZVSProcessando::current();
    // Cancelled while visible, before the modal dialog opens, so the next ActInfo must deal with a
    // cancelled window.
    before->cmdCancelar->click();

    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    zp::ui::letEventsRun();
    // The next ActInfo only takes the hidden path if this dialog really is the active modal
    // widget.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);

    // The call returns true despite the earlier Cancel, because a new window replaces the
    // cancelled one.
    EXPECT_TRUE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 2"), QStringLiteral("Doc")));
    ZVSProcessando *hidden = ZVSProcessando::current();
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(hidden, before.data());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(hidden->lblInfo->text(), QStringLiteral("Imprimindo Página 2"));
    EXPECT_TRUE(ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 3"), QStringLiteral("Doc")));
    EXPECT_FALSE(ZVSProcessando::current()->isVisible());
    // Goes through every top-level widget by object name, so no other copy of the window is
    // visible either, not just the one current() reports.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("ZVSProcessando")) {
            EXPECT_FALSE(top->isVisible());
        }
    // The modal dialog is closed before TearDown closes the shared window.
    modal.close();
}

// progressWindow() is the document layer's facade. Its ActInfo and close act on the same shared
// ZVSProcessando the other tests use directly.
TEST_F(PreviewProgress, IsTheWindowBehindTheDocumentLayer) {
    zp::printing::ProgressWindow &progress = zp::printing::progressWindow();
    EXPECT_TRUE(progress.ActInfo(QStringLiteral("Imprimindo Página 7"), QStringLiteral("Doc")));
    ASSERT_NE(ZVSProcessando::current(), nullptr);
    EXPECT_TRUE(ZVSProcessando::current()->isVisible());
    EXPECT_EQ(ZVSProcessando::current()->lblInfo->text(), QStringLiteral("Imprimindo Página 7"));
    ZVSProcessando::current()->cmdCancelar->click();
    EXPECT_FALSE(progress.ActInfo(QStringLiteral("Imprimindo Página 8"), QStringLiteral("Doc")));
    // Closing through the facade clears the shared window just as closeShared does.
    progress.close();
    EXPECT_EQ(ZVSProcessando::current(), nullptr);
}

TEST_F(PreviewProgress, WaitOfAPreviewedDocumentShowsItAndCancelClosesIt) {
    QTemporaryDir dir;
    // TMPDIR points into a temporary directory while the printer exists, so the files it writes
    // land there. The old value is put back only after the printer's scope has ended.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    zp::ui::DialogScript script;
    {
        zp::cPrinter printer;
        // Init returns 0 on success. Its title becomes the progress window's title.
        ASSERT_EQ(printer.Init(nullptr, QStringLiteral("Extracto"), 1, QStringLiteral("S")), 0);
        // The first Wait shows the window with page 1's text and reports that printing may go on.
        EXPECT_TRUE(printer.Wait());
        ZVSProcessando *w = ZVSProcessando::current();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->lblTitulo->text(), QStringLiteral("Extracto"));
        EXPECT_EQ(w->lblInfo->text(), QStringLiteral("Imprimindo Página 1"));
        w->cmdCancelar->click();
        // After Cancel, Wait returns false and also closes the shared window.
        EXPECT_FALSE(printer.Wait());
        EXPECT_EQ(ZVSProcessando::current(), nullptr); // closed by Wait
        // The next Wait opens a fresh window and goes on, so a single Cancel does not stick to the
        // printer.
        EXPECT_TRUE(printer.Wait());                   // a fresh window goes on
    }
    qputenv("TMPDIR", oldTmp);
}
