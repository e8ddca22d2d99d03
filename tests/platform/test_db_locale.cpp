// Decimal, float and money columns under the users' locale: the database
// drivers' text conversions must not take a comma for the decimal point.

#include "platform/db/connection.h"
#include "support/dbfixture.h"
#include "support/locales.h"

#include <QMetaType>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// Each amount written bound and as a literal of the statement, read back as a
// number and as the database's own text, on both database paths, in
// Portuguese (Portugal) and in C.
TEST(DbLocale, DecimalColumnsRoundTripUnderTheUsersLocale) {
    const double amounts[] = {1234.5678, -0.5, 98765.4321, 0.0001, 7};
    for (const char *locale : {"pt_PT.UTF-8", "C"}) {
        ASSERT_TRUE(test::localeInstalled(locale));
        const test::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active());
        for (const test::DbPath path : {test::DbPath::Sqlite, test::DbPath::Odbc}) {
            SCOPED_TRACE(std::string(locale) + (path == test::DbPath::Sqlite ? " sqlite" : " odbc"));
            const test::TempDatabase database(path);
            database.run({QStringLiteral("create table Valores (Id integer, Preco decimal(18,4), Taxa float, "
                                         "Total money, Literal decimal(18,4))")});
            db::Connection conn = database.open();
            int id = 0;
            for (const double amount : amounts) {
                const QString literal = QString::number(amount, 'f', 4);
                conn.execute(
                    QStringLiteral("insert into Valores (Id, Preco, Taxa, Total, Literal) values (?, ?, ?, ?, ") +
                        literal + u')',
                    {++id, amount, amount, amount});
            }
            id = 0;
            for (const double amount : amounts) {
                ++id;
                for (const char *column : {"Preco", "Taxa", "Total", "Literal"}) {
                    SCOPED_TRACE(column);
                    const QVariant value = conn.scalar(
                        QStringLiteral("select %1 from Valores where Id = ?").arg(QLatin1String(column)), {id});
                    bool ok = false;
                    EXPECT_DOUBLE_EQ(value.toString().toDouble(&ok), amount) << value.toString().toStdString();
                    EXPECT_TRUE(ok) << value.toString().toStdString();
                    EXPECT_DOUBLE_EQ(value.toDouble(), amount);
                    const QString text =
                        conn.scalar(QStringLiteral("select cast(%1 as varchar(40)) from Valores where Id = ?")
                                        .arg(QLatin1String(column)),
                                    {id})
                            .toString();
                    EXPECT_FALSE(text.contains(u',')) << text.toStdString();
                    EXPECT_DOUBLE_EQ(text.toDouble(), amount) << text.toStdString();
                }
            }
            // Sums and comparisons the database makes itself.
            double sum = 0;
            for (const double amount : amounts)
                sum += amount;
            EXPECT_NEAR(conn.scalar(QStringLiteral("select sum(Preco) from Valores")).toDouble(), sum, 1e-9);
            EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from Valores where Preco > ?"), {1234.5}).toInt(), 2);
        }
    }
}

} // namespace
