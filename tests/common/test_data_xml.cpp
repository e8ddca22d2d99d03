// A table saved as XML in the recordset persistence format: the known file,
// read back, and an old file kept when the export fails.

#include "common/data/xmlexport.h"
#include "support/dbfixture.h"

#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::DbPath;

namespace {

class DataXml : public zp::test::DbPathFixture {
protected:
    void SetUp() override {
        db.run({QStringLiteral("create table Artigos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) not null, Qtd int null, Preco numeric(18,2) null, "
                               "Data datetime null, Activo bit null, Notas text null)")});
    }
    void addRows() {
        db.exec(QStringLiteral("insert into Artigos (Codigo, Qtd, Preco, Data, Activo, Notas) values (?,?,?,?,?,?)"),
                {QStringLiteral("A&B"), 3, 12.5, QStringLiteral("2026-03-07 09:05:00"), 1,
                 QStringLiteral("<Açúcar> \"doce\" 'já'")});
        db.exec(QStringLiteral("insert into Artigos (Codigo) values (?)"), {QStringLiteral("Só")});
    }
    QString xmlFile() const { return folder.file(QStringLiteral("Artigos.xml")); }
    zp::test::TempFolder folder;
};

QByteArray golden() {
    QFile f(QStringLiteral(ZP_TEST_DATA_DIR "/Artigos.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST_P(DataXml, WritesTheKnownFile) {
    addRows();
    db::Connection conn = db.open();
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn));
    EXPECT_EQ(folder.read(QStringLiteral("Artigos.xml")), golden());
}

TEST_P(DataXml, TheFileReadsBack) {
    addRows();
    db::Connection conn = db.open();
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn));
    QFile f(xmlFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    QHash<QString, QString> types;
    QList<QXmlStreamAttributes> rows;
    const QString dt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
    QString attribute;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.name() == QLatin1String("AttributeType"))
            attribute = r.attributes().value(QStringLiteral("name")).toString();
        else if (r.name() == QLatin1String("datatype"))
            types.insert(attribute, r.attributes().value(dt, QStringLiteral("type")).toString());
        else if (r.name() == QLatin1String("row"))
            rows << r.attributes();
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(types.value(QStringLiteral("NumRegisto")), QStringLiteral("int"));
    EXPECT_EQ(types.value(QStringLiteral("Codigo")), QStringLiteral("string"));
    EXPECT_EQ(types.value(QStringLiteral("Preco")), QStringLiteral("number"));
    EXPECT_EQ(types.value(QStringLiteral("Data")), QStringLiteral("dateTime"));
    EXPECT_EQ(types.value(QStringLiteral("Activo")), QStringLiteral("boolean"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("Codigo")), QStringLiteral("A&B"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Preco")), QStringLiteral("12.5"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Data")), QStringLiteral("2026-03-07T09:05:00"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Activo")), QStringLiteral("True"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Notas")), QStringLiteral("<Açúcar> \"doce\" 'já'"));
    EXPECT_EQ(rows[1].value(QStringLiteral("Codigo")), QStringLiteral("Só"));
    EXPECT_FALSE(rows[1].hasAttribute(QStringLiteral("Qtd"))) << "Null values are left out";
    EXPECT_FALSE(rows[1].hasAttribute(QStringLiteral("Notas")));
}

TEST_P(DataXml, AFailureKeepsTheOldFileAndAnEmptyTableRemovesIt) {
    folder.write(QStringLiteral("Artigos.xml"), "old");
    folder.write(QStringLiteral("Livre.xml"), "old");
    db.run({QStringLiteral("create table Livre (Nome varchar(10) null)"),
            QStringLiteral("insert into Livre values ('x')")});
    db::Connection conn = db.open();
    EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Livre"), folder.path(), conn))
        << "a table without NumRegisto";
    EXPECT_EQ(folder.read(QStringLiteral("Livre.xml")), QByteArray("old"));
    EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.file(QStringLiteral("nao")), conn));

    EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn)) << "empty table";
    EXPECT_FALSE(QFile::exists(xmlFile()));

    addRows();
    EXPECT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn));
    EXPECT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn)) << "replaced";
    EXPECT_EQ(folder.read(QStringLiteral("Artigos.xml")), golden());
}

INSTANTIATE_TEST_SUITE_P(Paths, DataXml, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);
