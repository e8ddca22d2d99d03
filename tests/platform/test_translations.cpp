// Qt's own dialogs speak Portuguese once its catalogue is installed; a
// missing catalogue changes nothing.

#include "platform/ui/translations.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

QString qtText(const char *context, const char *text) { return QCoreApplication::translate(context, text); }

// Takes the catalogue out again, so the other tests keep Qt's English texts.
void uninstall() {
    for (QTranslator *t :
         QCoreApplication::instance()->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST(QtTranslations, FolderPickerTextsBecomePortuguese) {
    ASSERT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Name"));
    ASSERT_TRUE(zp::ui::installQtTranslations());
    EXPECT_TRUE(zp::ui::installQtTranslations()); // once is enough
    EXPECT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Nome"));
    EXPECT_EQ(qtText("QFileSystemModel", "Size"), QStringLiteral("Tamanho"));
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);
    uninstall();
    EXPECT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Name"));
}

TEST(QtTranslations, AMissingCatalogueChangesNothing) {
    zp::test::TempFolder empty;
    EXPECT_FALSE(zp::ui::installQtTranslations(empty.path()));
    EXPECT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Name"));
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());
}

} // namespace
