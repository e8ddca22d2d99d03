// The find dialog over a document built by cPrinter: hits page by page (two on
// one line), match case, the red mark on the rendered page, page fields, and a
// fresh dialog after Cancel.

#include "platform/ui/dialogs.h"
#include "printing/cPrinter.h"
#include "printing/engine/displaylistengine.h"
#include "printing/engine/renderpage.h"
#include "printing/preview/ZVSFind.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using zp::cPrinter;
using zp::ZVSFind;
using zp::printing::DisplayListEngine;
using zp::ui::DialogScript;
using zp::ui::ShownBox;

namespace {

// Five pages: "alfa" twice on one line of page 2, "ALFA" on page 5.
class PreviewFind : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        ASSERT_EQ(m_printer.Init(&m_engine, QStringLiteral("Doc"), 0, QStringLiteral("S")), 0);
        const char *texts[] = {"nada aqui", "uma alfa e outra alfa", "beta", "gama", "fim ALFA"};
        for (int p = 0; p < 5; ++p) {
            if (p > 0)
                m_printer.PNP();
            m_printer.L(QString::fromLatin1(texts[p]), 20 + 10 * p, 10);
        }
        m_engine.endDoc();
        ASSERT_EQ(m_engine.pageCount(), 5);
        m_engine.setPreviewPage(1);
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTmp); }

    // Runs ShowProcurar from page 1 with the handler driving the dialog.
    void find(const std::function<void(ZVSFind &)> &drive) {
        m_script.onDialog([&](QDialog &d) {
            auto *f = qobject_cast<ZVSFind *>(&d);
            EXPECT_NE(f, nullptr);
            if (f)
                drive(*f);
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(ZVSFind::ShowProcurar(m_engine, 1, 5, QStringLiteral("ignorado"), [this] { ++m_labelRefreshes; }), 0);
        EXPECT_EQ(ZVSFind::current(), nullptr);
    }
    int endMessages() const {
        int n = 0;
        for (const ShownBox &b : m_script.shown())
            if (b.kind == ShownBox::Message && b.text == QStringLiteral("Fim de Pesquisa!") &&
                b.style == zp::ui::mb::Information)
                ++n;
        return n;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
    DisplayListEngine m_engine;
    cPrinter m_printer;
    DialogScript m_script;
    int m_labelRefreshes = 0;
};

} // namespace

TEST_F(PreviewFind, DialogAsItOpens) {
    find([](ZVSFind &f) {
        EXPECT_EQ(f.objectName(), QStringLiteral("ZVSFind"));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Procurar"));
        EXPECT_EQ(f.txtPagIni->text(), QStringLiteral("1"));
        EXPECT_EQ(f.txtPagFim->text(), QStringLiteral("5"));
        EXPECT_TRUE(f.txtTexto->text().isEmpty());
        EXPECT_TRUE(f.cmdProcurar->isDefault());
        EXPECT_FALSE(f.cmdCancelar->isDefault());
        EXPECT_EQ(f.lastHitPage(), 1);
        EXPECT_FALSE(f.searchPosition().isValid());
        EXPECT_FALSE(f.chkMarca->isChecked());
        EXPECT_FALSE(f.chkDifMn->isChecked());
        // Esc rejects the dialog.
        f.show();
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_EQ(f.result(), int(QDialog::Rejected));
        EXPECT_FALSE(f.isVisible());
    });
}

TEST_F(PreviewFind, HitsPageByPageBothOnOneLineThenTheEnd) {
    find([&](ZVSFind &f) {
        f.txtTexto->setText(QStringLiteral("alfa"));
        f.cmdProcurar->click();
        EXPECT_EQ(m_engine.previewPage(), 2);
        EXPECT_EQ(f.txtPagIni->text(), QStringLiteral("2"));
        EXPECT_EQ(m_labelRefreshes, 1);
        const QRectF first = m_engine.foundRect();

        f.cmdProcurar->click();
        EXPECT_EQ(m_engine.previewPage(), 2);
        const QRectF second = m_engine.foundRect();
        EXPECT_DOUBLE_EQ(second.top(), first.top());
        EXPECT_GT(second.left(), first.right());
        EXPECT_DOUBLE_EQ(f.searchPosition().toDouble(), second.bottom());

        f.cmdProcurar->click();
        EXPECT_EQ(m_engine.previewPage(), 5);
        EXPECT_EQ(f.txtPagIni->text(), QStringLiteral("5"));
        EXPECT_EQ(endMessages(), 0);

        f.cmdProcurar->click();
        EXPECT_EQ(endMessages(), 1);
        EXPECT_EQ(f.searchPosition().toInt(), 0);
        EXPECT_EQ(m_engine.previewPage(), 5);
        EXPECT_EQ(m_labelRefreshes, 3);
    });
}

TEST_F(PreviewFind, MatchCase) {
    find([&](ZVSFind &f) {
        f.chkDifMn->setChecked(true);
        f.txtTexto->setText(QStringLiteral("ALFA"));
        f.cmdProcurar->click();
        EXPECT_EQ(m_engine.previewPage(), 5);
        f.cmdProcurar->click();
        EXPECT_EQ(endMessages(), 1);
    });
    find([&](ZVSFind &f) {
        f.chkDifMn->setChecked(true);
        f.txtTexto->setText(QStringLiteral("Alfa"));
        f.cmdProcurar->click();
        EXPECT_EQ(endMessages(), 2);
        EXPECT_EQ(m_engine.previewPage(), 5); // unchanged
    });
}

TEST_F(PreviewFind, MarkDrawsARedRectangleOnThePageAndKeepsThePen) {
    m_engine.setPenColor(0x00FF00);
    find([&](ZVSFind &f) {
        f.chkMarca->setChecked(true);
        f.txtTexto->setText(QStringLiteral("alfa"));
        f.cmdProcurar->click();
    });
    EXPECT_EQ(m_engine.penColor(), 0x00FF00);
    const QRectF hit = m_engine.foundRect();
    ASSERT_FALSE(hit.isEmpty());
    const zp::printing::Page &page = m_engine.pages()[1];
    const zp::printing::RectItem *mark = nullptr;
    for (const auto &item : page.items)
        if (const auto *r = std::get_if<zp::printing::RectItem>(&item))
            mark = r;
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->pen.colour, QColor(Qt::red));
    EXPECT_NEAR(mark->rect.left(), hit.left(), 0.5);
    EXPECT_NEAR(mark->rect.bottom(), hit.bottom(), 0.5);
    for (const auto &item : m_engine.pages()[0].items)
        EXPECT_FALSE(std::holds_alternative<zp::printing::RectItem>(item));

    // Rendered at 5 pixels a twip around the hit: the 0.2-twip pen is one red
    // pixel on the rectangle's left edge, 50 pixels in.
    QImage image(200, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(5, 5);
        painter.translate(10 - hit.left(), 10 - hit.top());
        zp::printing::renderPage(painter, page);
    }
    const int y = 50 + int(hit.height() * 5 / 2);
    bool red = false;
    for (int x = 48; x <= 52; ++x) {
        const QColor c = image.pixelColor(x, y);
        red = red || (c.red() > 200 && c.red() - c.green() > 50 && c.red() - c.blue() > 50);
    }
    EXPECT_TRUE(red);
}

TEST_F(PreviewFind, PageFieldsAreReadAndKeptInsideTheDocument) {
    struct Case {
        const char *ini, *fim;
        int page; // the page shown after one click; 0: "Fim de Pesquisa!"
        const char *iniAfter;
    } cases[] = {
        {"abc", "5", 2, "2"},   // not a number: "1"
        {"99999", "5", 5, "5"}, // past the document: its last page
        {"-3", "5", 2, "2"},    // below 1: page 1
        {"2.5", "5", 2, "2"},   // halves to even
        {"3.5", "5", 5, "5"},   // 4: next hit on page 5
        {"1", "0", 0, "1"},     // last page 0: page 1 only
        {"1", "99999", 2, "2"}, // clamped to 5
        {"", "5", 2, "2"},      // empty: 0, so page 1
        {"1", "abc", 0, "1"},   // last page "1"
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ini) + " .. " + c.fim);
        m_engine.setPreviewPage(1);
        const int before = endMessages();
        find([&](ZVSFind &f) {
            f.txtPagIni->setText(QString::fromLatin1(c.ini));
            f.txtPagFim->setText(QString::fromLatin1(c.fim));
            f.txtTexto->setText(QStringLiteral("alfa"));
            f.cmdProcurar->click();
            EXPECT_EQ(f.txtPagIni->text(), QString::fromLatin1(c.iniAfter));
            if (QString::fromLatin1(c.fim) == QStringLiteral("abc")) {
                EXPECT_EQ(f.txtPagFim->text(), QStringLiteral("1"));
            }
        });
        if (c.page == 0) {
            EXPECT_EQ(endMessages(), before + 1);
            EXPECT_EQ(m_engine.previewPage(), 1);
        } else {
            EXPECT_EQ(endMessages(), before);
            EXPECT_EQ(m_engine.previewPage(), c.page);
        }
    }
}

TEST_F(PreviewFind, FocusSelectionAndABadPageFieldKeepingTheFocus) {
    find([&](ZVSFind &f) {
        f.txtTexto->setText(QStringLiteral("antes"));
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        EXPECT_TRUE(f.txtTexto->hasFocus());
        EXPECT_EQ(f.txtTexto->selectedText(), QStringLiteral("antes"));

        f.txtPagFim->setFocus();
        QTest::qWait(20);
        EXPECT_EQ(f.txtPagFim->selectedText(), QStringLiteral("5"));
        QTest::keyClicks(f.txtPagFim, QStringLiteral("x"));
        EXPECT_EQ(f.txtPagFim->text(), QStringLiteral("x"));
        f.txtTexto->setFocus();
        QTest::qWait(20);
        EXPECT_EQ(f.txtPagFim->text(), QStringLiteral("1"));
        EXPECT_TRUE(f.txtPagFim->hasFocus());

        // A number leaves the focus where it went.
        f.txtPagIni->setFocus();
        QTest::qWait(20);
        f.txtPagIni->setText(QStringLiteral("3"));
        f.txtTexto->setFocus();
        QTest::qWait(20);
        EXPECT_EQ(f.txtPagIni->text(), QStringLiteral("3"));
        EXPECT_TRUE(f.txtTexto->hasFocus());
        f.reject();
    });
}

TEST_F(PreviewFind, CancelThenAFreshDialog) {
    find([&](ZVSFind &f) {
        f.txtTexto->setText(QStringLiteral("alfa"));
        f.cmdProcurar->click();
        EXPECT_EQ(f.lastHitPage(), 2);
        EXPECT_TRUE(f.searchPosition().isValid());
        EXPECT_EQ(ZVSFind::current(), &f);
        f.show();
        f.cmdCancelar->click();
        EXPECT_EQ(f.result(), int(QDialog::Rejected));
        EXPECT_FALSE(f.isVisible());
    });
    find([&](ZVSFind &f) {
        EXPECT_TRUE(f.txtTexto->text().isEmpty());
        EXPECT_EQ(f.lastHitPage(), 1);
        EXPECT_FALSE(f.searchPosition().isValid());
        EXPECT_EQ(f.txtPagIni->text(), QStringLiteral("1"));
    });
    EXPECT_EQ(m_script.count(ShownBox::Dialog), 2);
}
