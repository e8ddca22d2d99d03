// A table saved as XML in the recordset persistence format: the known file,
// read back, and an old file kept when the export fails.

#include "common/data/xmlexport.h"
#include "support/dbfixture.h"

#include <QFile>
#include <QLoggingCategory>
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

// Warnings logged while alive.
class LoggedWarnings {
public:
    LoggedWarnings() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LoggedWarnings::handle);
    }
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

QByteArray golden(const char *name = "Artigos.xml") {
    QFile f(QStringLiteral(ZP_TEST_DATA_DIR "/") + QString::fromLatin1(name));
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

// Columns whose names are no XML names, and texts with tab, CR and LF.
class DataXmlNames : public DataXml {
protected:
    void SetUp() override {
        db.run({QStringLiteral("create table Precos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "\"Preço Unit\" numeric(18,2) null, \"2Via\" int null, c2 varchar(10) null, "
                               "\"a:b\" varchar(10) null, xmlns varchar(10) null, Nota text null)"),
                QStringLiteral("insert into Precos (\"Preço Unit\", \"2Via\", c2, \"a:b\", xmlns, Nota) "
                               "values (1.5, 2, 'c', 'd', 'e', 'um\tdois\r\ntrês')")});
    }
    struct Read {
        QHash<QString, QString> realNames; // attribute name -> rs:name (or its own name)
        QList<QXmlStreamAttributes> rows;
        QString error;
    };
    Read readBack() const {
        QFile f(folder.file(QStringLiteral("Precos.xml")));
        Read out;
        if (!f.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("no file");
            return out;
        }
        QXmlStreamReader r(&f);
        const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = r.attributes();
            if (r.name() == QLatin1String("AttributeType")) {
                const QString name = a.value(QStringLiteral("name")).toString();
                out.realNames.insert(name, a.hasAttribute(rs, QStringLiteral("name"))
                                               ? a.value(rs, QStringLiteral("name")).toString()
                                               : name);
            } else if (r.name() == QLatin1String("row")) {
                out.rows << a;
            }
        }
        if (r.hasError())
            out.error = r.errorString();
        return out;
    }
};

TEST_P(DataXmlNames, AwkwardNamesGetMadeUpAttributesAndTheFileParses) {
    db::Connection conn = db.open();
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Precos"), folder.path(), conn));
    EXPECT_EQ(folder.read(QStringLiteral("Precos.xml")), golden("Precos.xml"));
    const Read read = readBack();
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    const QHash<QString, QString> expected{{QStringLiteral("NumRegisto"), QStringLiteral("NumRegisto")},
                                           {QStringLiteral("c1"), QStringLiteral("Preço Unit")},
                                           {QStringLiteral("c2_"), QStringLiteral("2Via")},
                                           {QStringLiteral("c2"), QStringLiteral("c2")},
                                           {QStringLiteral("c4"), QStringLiteral("a:b")},
                                           {QStringLiteral("c5"), QStringLiteral("xmlns")},
                                           {QStringLiteral("Nota"), QStringLiteral("Nota")}};
    EXPECT_EQ(read.realNames, expected);
    ASSERT_EQ(read.rows.size(), 1);
    const QXmlStreamAttributes &row = read.rows.at(0);
    EXPECT_EQ(row.value(QStringLiteral("c1")), QStringLiteral("1.5"));
    EXPECT_EQ(row.value(QStringLiteral("c2_")), QStringLiteral("2"));
    EXPECT_EQ(row.value(QStringLiteral("c2")), QStringLiteral("c"));
    EXPECT_EQ(row.value(QStringLiteral("c5")), QStringLiteral("e"));
    EXPECT_EQ(row.value(QStringLiteral("Nota")), QStringLiteral("um\tdois\r\ntrês")) << "tab, CR and LF kept";
}

TEST_P(DataXmlNames, CharactersXmlCannotCarryAreRefusedWithTheirPlaceLogged) {
    struct Case {
        const char *what;
        QString value;
        QString character;
    };
    const Case cases[] = {
        {"a control character", QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"), "U+0001"},
        {"escape", QStringLiteral("\x1b[2J"), "U+001B"},
        {"a non-character", QStringLiteral("x") + QChar(0xFFFE), "U+FFFE"},
        {"a non-character of the middle block", QStringLiteral("x") + QChar(0xFDD0), "U+FDD0"},
        {"a lone surrogate", QStringLiteral("x") + QChar(0xD800), "U+D800"},
        {"a non-character beyond the first plane", QStringLiteral("x") + QString::fromUcs4(U"\U0001FFFF"), "U+1FFFF"},
    };
    db::Connection conn = db.open();
    for (const Case &c : cases) {
        folder.write(QStringLiteral("Precos.xml"), "old");
        db.exec(QStringLiteral("insert into Precos (Nota) values (?)"), {c.value});
        if (db.scalar(QStringLiteral("select Nota from Precos where NumRegisto > 1")).toString() != c.value) {
            // The SQLite library's own UTF-16 conversion reads U+FFFE and a
            // lone surrogate back as something else; the ODBC path keeps them.
            EXPECT_TRUE(GetParam() == DbPath::Sqlite &&
                        (c.value.contains(QChar(0xFFFE)) || c.value.contains(QChar(0xD800))))
                << c.what;
            db.exec(QStringLiteral("delete from Precos where NumRegisto > 1"));
            continue;
        }
        const QString key =
            QStringLiteral("NumRegisto ") + db.scalar(QStringLiteral("select max(NumRegisto) from Precos")).toString();
        LoggedWarnings warnings;
        EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Precos"), folder.path(), conn)) << c.what;
        EXPECT_EQ(folder.read(QStringLiteral("Precos.xml")), QByteArray("old")) << c.what;
        ASSERT_EQ(warnings.lines().size(), 1) << c.what;
        const QString &line = warnings.lines().at(0);
        for (const QString &part :
             {QStringLiteral("Precos"), QStringLiteral("\"Nota\""), QStringLiteral("linha 2"), key, c.character})
            EXPECT_TRUE(line.contains(part)) << c.what << ": " << line.toStdString();
        db.exec(QStringLiteral("delete from Precos where NumRegisto > 1"));
    }
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Precos"), folder.path(), conn)) << "fixed again";
    EXPECT_TRUE(readBack().error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Paths, DataXmlNames, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);

INSTANTIATE_TEST_SUITE_P(Paths, DataXml, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);
