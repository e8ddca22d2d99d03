// Failing expectations show Qt texts as text.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

// Checks that gtest's PrintToString renders a QString, even a null one, as quoted UTF-8 text, and
// a QStringList, even an empty one, as braces around its quoted items.
TEST(TestPrinters, QtTextsPrintAsText) {
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("Exportação")), "\"Exportação\"");
    EXPECT_EQ(::testing::PrintToString(QString()), "\"\"");
    EXPECT_EQ(::testing::PrintToString(QStringList{QStringLiteral("a"), QStringLiteral("ç")}), "{\"a\", \"ç\"}");
    EXPECT_EQ(::testing::PrintToString(QStringList()), "{}");
}
