// Every caption of the preview and the windows it opens fits its control in
// the program's fonts: the preview, find, progress, PDF export with its file
// dialog, and the export grid with its file dialog.

#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "printing/ZVSPrint.h"
#include "printing/cPrinter.h"
#include "printing/preview/ZVSProcessando.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using zp::cPrinter;
using zp::ZVSPrint;
using zp::ui::DialogScript;

namespace {

std::string joined(const QStringList &list) { return list.join(QLatin1Char('\n')).toStdString(); }

// Shows a dialog, checks its captions and gives the dialog's name to the list of those seen.
std::function<int(QDialog &)> walk(QStringList &seen, const std::function<void(QDialog &)> &then = {}) {
    return [&seen, then](QDialog &d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        QCoreApplication::processEvents();
        EXPECT_EQ(joined(zp::test::cutCaptions(&d)), "") << d.objectName().toStdString();
        seen << d.objectName();
        if (then)
            then(d);
        return int(QDialog::Rejected);
    };
}

TEST(CaptionsFit, PreviewAndTheWindowsItOpens) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    DialogScript script;
    {
        auto printer = std::make_shared<cPrinter>();
        ASSERT_EQ(printer->Init(nullptr, QStringLiteral("Relatório de Encomendas"), 0, QStringLiteral("S")), 0);
        printer->L(QStringLiteral("Linha da página"), 20, 10);
        printer->Show(false);
        QPointer<ZVSPrint> preview = printer->previewWindow();
        ASSERT_TRUE(preview);
        preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.data()));
        EXPECT_EQ(joined(zp::test::cutCaptions(preview.data())), "");

        QStringList seen;
        script.onDialog(walk(seen, [](QDialog &d) {
            EXPECT_TRUE(zp::ui::offersNoMinimiseOrMaximise(&d)) << "a fixed dialog";
            EXPECT_EQ(d.minimumSize(), d.maximumSize());
        })); // find
        preview->ToolBar_ButtonClick(8);
        script.onDialog(walk(seen, [](QDialog &d) {
            d.findChild<QPushButton *>(QStringLiteral("cmdPath"))->click();
        }));                         // PDF export, then its file dialog
        script.onDialog(walk(seen)); // the file dialog
        preview->ToolBar_ButtonClick(10);
        script.onDialog(walk(seen, [](QDialog &d) {
            d.findChild<QPushButton *>(QStringLiteral("cmdExportar"))->click();
        }));                         // export grid, then its file dialog
        script.onDialog(walk(seen)); // the file dialog
        preview->ToolBar_ButtonClick(12);
        EXPECT_EQ(seen.size(), 5) << seen.join(QLatin1Char(' ')).toStdString();

        EXPECT_TRUE(zp::ZVSProcessando::ActInfo(QStringLiteral("Imprimindo Página 1 de 250"),
                                                QStringLiteral("Relatório de Encomendas")));
        QCoreApplication::processEvents();
        ASSERT_NE(zp::ZVSProcessando::current(), nullptr);
        EXPECT_EQ(joined(zp::test::cutCaptions(zp::ZVSProcessando::current())), "");
        EXPECT_TRUE(zp::ui::offersNoMinimiseOrMaximise(zp::ZVSProcessando::current()));
        zp::ZVSProcessando::closeShared();
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qputenv("TMPDIR", oldTmp);
}

} // namespace
