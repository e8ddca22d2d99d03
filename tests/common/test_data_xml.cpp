// A table saved as XML in the recordset persistence format: the known file,
// read back, and an old file kept when the export fails.

#include "common/data/xmlexport.h"
#include "common/data/xmlnames.h"
#include "support/dbfixture.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zp;
using zp::test::DbPath;

namespace {

class DataXml : public zp::test::DbPathFixture {
protected:
    // Each test gets a fresh Artigos table with an autoincrement NumRegisto key and columns of
    // int, numeric, datetime, bit and text type, so the read-back test can check the datatype
    // written for each kind of column.
    void SetUp() override {
        db.run({QStringLiteral("create table Artigos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Codigo varchar(10) not null, Qtd int null, Preco numeric(18,2) null, "
                               "Data datetime null, Activo bit null, Notas text null)")});
    }
    // The first row fills every column with text that needs escaping (&, <, both quotes) and
    // accented letters. The second row sets only Codigo, so its other columns stay null and must
    // come out as missing attributes. The two rows come back in insert order, as rows[0] and
    // rows[1].
    void addRows() {
        db.exec(QStringLiteral("insert into Artigos (Codigo, Qtd, Preco, Data, Activo, Notas) values (?,?,?,?,?,?)"),
                {QStringLiteral("A&B"), 3, 12.5, QStringLiteral("2026-03-07 09:05:00"), 1,
                 QStringLiteral("<Açúcar> \"doce\" 'já'")});
        db.exec(QStringLiteral("insert into Artigos (Codigo) values (?)"), {QStringLiteral("Só")});
    }
    // The export writes <table>.xml into the folder it is given, so this is where the Artigos
    // export lands.
    QString xmlFile() const { return folder.file(QStringLiteral("Artigos.xml")); }
    zp::test::TempFolder folder;
};

// Warnings logged while alive.
class LoggedWarnings {
public:
    // Clearing the static list first keeps warnings caught by an earlier instance out of this
    // instance's count. The handler that was installed before is kept so it can be put back.
    LoggedWarnings() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LoggedWarnings::handle);
    }
    // Putting the previous handler back only nests correctly when instances are destroyed in
    // reverse order of creation, as scoped locals are.
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // Only warnings are recorded. Other messages are dropped and are not passed on to the previous
    // handler.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            s_lines << text;
    }
    // The list is static because a QtMessageHandler is a plain function pointer with no object to
    // hold state. Because it is inline, it can be defined inside the class.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// EXPECT is used rather than ASSERT because ASSERT only works in functions that return void. A
// file that is missing still fails the test, and the empty array returned then fails the
// comparison as well.
QByteArray golden(const char *name = "Artigos.xml") {
    QFile f(QStringLiteral(ZP_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

// This is a byte-for-byte comparison, so any change to attribute order, escaping, or the number or
// date format breaks it until the data file is replaced on purpose.
TEST_P(DataXml, WritesTheKnownFile) {
    addRows();
    db::Connection conn = db.open();
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn));
    EXPECT_EQ(folder.read(QStringLiteral("Artigos.xml")), golden());
}

// Here the file is parsed instead of compared byte for byte, so this test shows that every escaped
// value reads back exactly as it was stored.
TEST_P(DataXml, TheFileReadsBack) {
    addRows();
    db::Connection conn = db.open();
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn));
    QFile f(xmlFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    // attribute holds the name of the most recent AttributeType, so each datatype element is
    // credited to the column whose AttributeType came before it.
    QHash<QString, QString> types;
    QList<QXmlStreamAttributes> rows;
    // This is the namespace URI under which the datatype element's type attribute is looked up.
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
    // This is checked before any values, so a broken file reports the parser's reason rather than
    // a list of missing attributes.
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(types.value(QStringLiteral("NumRegisto")), QStringLiteral("int"));
    EXPECT_EQ(types.value(QStringLiteral("Codigo")), QStringLiteral("string"));
    EXPECT_EQ(types.value(QStringLiteral("Preco")), QStringLiteral("number"));
    EXPECT_EQ(types.value(QStringLiteral("Data")), QStringLiteral("dateTime"));
    EXPECT_EQ(types.value(QStringLiteral("Activo")), QStringLiteral("boolean"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("Codigo")), QStringLiteral("A&B"));
    // The numeric(18,2) value is expected as "12.5", with no padding to two decimals.
    EXPECT_EQ(rows[0].value(QStringLiteral("Preco")), QStringLiteral("12.5"));
    // The stored space between date and time becomes the T separator.
    EXPECT_EQ(rows[0].value(QStringLiteral("Data")), QStringLiteral("2026-03-07T09:05:00"));
    // The bit value 1 is written as "True".
    EXPECT_EQ(rows[0].value(QStringLiteral("Activo")), QStringLiteral("True"));
    EXPECT_EQ(rows[0].value(QStringLiteral("Notas")), QStringLiteral("<Açúcar> \"doce\" 'já'"));
    EXPECT_EQ(rows[1].value(QStringLiteral("Codigo")), QStringLiteral("Só"));
    EXPECT_FALSE(rows[1].hasAttribute(QStringLiteral("Qtd"))) << "Null values are left out";
    EXPECT_FALSE(rows[1].hasAttribute(QStringLiteral("Notas")));
}

// The order of steps matters. A refused table leaves its old file alone, and a target folder that
// was never made fails. With no rows added yet, Artigos is empty, so its export fails and also
// removes the stale Artigos.xml. After rows are added, two exports succeed, each replacing the
// file.
TEST_P(DataXml, AFailureKeepsTheOldFileAndAnEmptyTableRemovesIt) {
    folder.write(QStringLiteral("Artigos.xml"), "old");
    folder.write(QStringLiteral("Livre.xml"), "old");
    db.run({QStringLiteral("create table Livre (Nome varchar(10) null)"),
            QStringLiteral("insert into Livre values ('x')")});
    db::Connection conn = db.open();
    EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Livre"), folder.path(), conn))
        << "a table without NumRegisto";
    EXPECT_EQ(folder.read(QStringLiteral("Livre.xml")), QByteArray("old"));
    // Nothing was ever created at this path, so the export has no folder to write into and returns
    // false.
    EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.file(QStringLiteral("nao")), conn));

    // addRows has not been called at this point, so Artigos has no rows. The false result together
    // with the missing file shows that an empty table deletes the earlier "old" file rather than
    // keeping it.
    EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn)) << "empty table";
    EXPECT_FALSE(QFile::exists(xmlFile()));

    addRows();
    EXPECT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn));
    // Comparing the file with the known file after a second export shows that nothing from the
    // first run or from "old" remains.
    EXPECT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Artigos"), folder.path(), conn)) << "replaced";
    EXPECT_EQ(folder.read(QStringLiteral("Artigos.xml")), golden());
}

// Columns whose names are no XML names, and texts with tab, CR and LF.
class DataXmlNames : public DataXml {
protected:
    // This replaces DataXml::SetUp completely, so no Artigos table exists in these tests. The
    // column names are not usable as plain XML attribute names: one has a space and an accent, one
    // starts with a digit, one has a colon, and one is the reserved xmlns. c2 is a real column
    // whose name matches a name the export makes up, and Nota holds a tab, CR and LF.
    void SetUp() override {
        db.run({QStringLiteral("create table Precos (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "\"Preço Unit\" numeric(18,2) null, \"2Via\" int null, c2 varchar(10) null, "
                               "\"a:b\" varchar(10) null, xmlns varchar(10) null, Nota text null)"),
                QStringLiteral("insert into Precos (\"Preço Unit\", \"2Via\", c2, \"a:b\", xmlns, Nota) "
                               "values (1.5, 2, 'c', 'd', 'e', 'um\tdois\r\ntrês')")});
    }
    // The error is stored instead of asserted so that each caller decides whether a missing or
    // unparsable file is a failure.
    struct Read {
        QHash<QString, QString> realNames; // attribute name -> rs:name (or its own name)
        QList<QXmlStreamAttributes> rows;
        QString error;
    };
    // Each AttributeType name is mapped to its rowset-namespace name when it has one, which leads
    // a made-up attribute back to its column. An empty error means the file both opened and
    // parsed.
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
                // Falling back to the attribute's own name lets the expected map list unchanged
                // columns next to renamed ones.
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
    // The made-up names follow column position. "Preço Unit" is column 1, so it becomes c1. "2Via"
    // is column 2, but c2 is already a real column, so it becomes c2_. "a:b" is column 4 and
    // becomes c4, and xmlns is column 5 and becomes c5.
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
    // Literal tab, CR and LF in an attribute value are turned into spaces by an XML parser's
    // attribute-value normalisation. They only survive when the export writes them as character
    // references.
    EXPECT_EQ(row.value(QStringLiteral("Nota")), QStringLiteral("um\tdois\r\ntrês")) << "tab, CR and LF kept";
}

// For each case, an "old" Precos.xml is written and a second row is inserted whose Nota holds a
// character that XML 1.0 cannot carry. The export must return false, leave the old file untouched,
// and log exactly one warning. That warning must name the table, the quoted column, "linha 2", the
// row's key and the code point.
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
        // If the database returns a value different from the one stored, only the SQLite path with
        // U+FFFE or a lone surrogate is excused. In that case the row is deleted and the case is
        // skipped.
        if (db.scalar(QStringLiteral("select Nota from Precos where NumRegisto > 1")).toString() != c.value) {
            // The SQLite library's own UTF-16 conversion reads U+FFFE and a
            // lone surrogate back as something else; the ODBC path keeps them.
            EXPECT_TRUE(GetParam() == DbPath::Sqlite &&
                        (c.value.contains(QChar(0xFFFE)) || c.value.contains(QChar(0xD800))))
                << c.what;
            db.exec(QStringLiteral("delete from Precos where NumRegisto > 1"));
            continue;
        }
        // The bad row was inserted after the SetUp row, so the largest NumRegisto is its key. It
        // is also the table's second row, which is why "linha 2" is expected.
        const QString key =
            QStringLiteral("NumRegisto ") + db.scalar(QStringLiteral("select max(NumRegisto) from Precos")).toString();
        // Creating this inside the loop clears the list for each case, so the count of one belongs
        // to this export alone.
        LoggedWarnings warnings;
        EXPECT_FALSE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Precos"), folder.path(), conn)) << c.what;
        EXPECT_EQ(folder.read(QStringLiteral("Precos.xml")), QByteArray("old")) << c.what;
        ASSERT_EQ(warnings.lines().size(), 1) << c.what;
        const QString &line = warnings.lines().at(0);
        for (const QString &part :
             {QStringLiteral("Precos"), QStringLiteral("\"Nota\""), QStringLiteral("linha 2"), key, c.character})
            EXPECT_TRUE(line.contains(part)) << c.what << ": " << line.toStdString();
        // Deleting the bad row leaves only the SetUp row. That way the next case's bad row is
        // again row 2, and the final export can succeed.
        db.exec(QStringLiteral("delete from Precos where NumRegisto > 1"));
    }
    // The refusals left nothing behind: with only valid data left, the export succeeds and the
    // result parses.
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Precos"), folder.path(), conn)) << "fixed again";
    EXPECT_TRUE(readBack().error.isEmpty());
}

// Names that only the fifth edition of XML 1.0 allows are no names to the
// parsers that keep the earlier rules (expat among them): they get made-up
// attributes, and such a parser reads the whole file. On the embedded path
// only: the SQLite ODBC driver reports a column name's length in bytes, so a
// name with a character of three UTF-8 bytes comes back cut and padded with
// U+0000 (which the export refuses, as it must).
class DataXmlStrictNames : public DataXmlNames {};

// The first four new columns get c1 to c4, because strict parsers reject those names. Preço,
// Ωmega, 名前 and the name built from a digit, a combining accent and a middle dot are valid under
// the earlier rules, so they keep their own names.
TEST_P(DataXmlStrictNames, NamesStrictParsersRefuseGetMadeUpAttributes) {
    db.run({QStringLiteral("create table Nomes (NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT, \"Valor€\" int null, "
                           "\"Nota⁰\" int null, \"ǅx\" int null, \"\u200Cy\" int null, \"Preço\" int null, "
                           "\"Ωmega\" int null, \"名前\" int null, \"x\u0660\u0300\u00B7\" int null)"),
            QStringLiteral("insert into Nomes (\"Valor€\", \"Nota⁰\", \"ǅx\", \"\u200Cy\", \"Preço\", \"Ωmega\", "
                           "\"名前\", \"x\u0660\u0300\u00B7\") values (1, 2, 3, 4, 5, 6, 7, 8)")});
    db::Connection conn = db.open();
    ASSERT_TRUE(Gerex::XML_Exportar_Tabelas_bln(QStringLiteral("Nomes"), folder.path(), conn));
    const QString file = folder.file(QStringLiteral("Nomes.xml"));

    // A strict parser reads it: expat through python3, else libxml2 held to the earlier rules.
    QProcess parser;
    // python3 with expat is preferred, then xmllint with --oldxml10. With neither available, the
    // test fails with a message saying what to install.
    if (!QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        parser.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, xml.parsers.expat\n"
                                     "xml.parsers.expat.ParserCreate().ParseFile(open(sys.argv[1], 'rb'))"),
                      file});
    else if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        parser.start(QStringLiteral("xmllint"), {QStringLiteral("--oldxml10"), QStringLiteral("--noout"), file});
    else
        FAIL() << "no strict XML parser here (python3 or xmllint): scripts/install-deps installs xmllint";
    // This waits up to 60 seconds. It returns false if the process never started or never
    // finished.
    ASSERT_TRUE(parser.waitForFinished(60000));
    EXPECT_EQ(parser.exitStatus(), QProcess::NormalExit);
    // The parser's standard error is attached to the failure, so a rejected name shows the
    // parser's own complaint.
    EXPECT_EQ(parser.exitCode(), 0) << parser.readAllStandardError().toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    QHash<QString, QString> realNames;
    QXmlStreamAttributes row;
    const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = r.attributes();
        if (r.name() == QLatin1String("AttributeType"))
            realNames.insert(a.value(QStringLiteral("name")).toString(),
                             a.value(rs, QStringLiteral("name")).toString());
        else if (r.name() == QLatin1String("row"))
            row = a;
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    const QHash<QString, QString> expected{{QStringLiteral("NumRegisto"), QString()},
                                           {QStringLiteral("c1"), QStringLiteral("Valor€")},
                                           {QStringLiteral("c2"), QStringLiteral("Nota⁰")},
                                           {QStringLiteral("c3"), QStringLiteral("ǅx")},
                                           {QStringLiteral("c4"), QStringLiteral("\u200Cy")},
                                           {QStringLiteral("Preço"), QString()},
                                           {QStringLiteral("Ωmega"), QString()},
                                           {QStringLiteral("名前"), QString()},
                                           {QStringLiteral("x\u0660\u0300\u00B7"), QString()}};
    EXPECT_EQ(realNames, expected);
    EXPECT_EQ(row.value(QStringLiteral("c1")), QStringLiteral("1"));
    // A name valid under the earlier rules, such as 名前, is written directly as the attribute name.
    EXPECT_EQ(row.value(QStringLiteral("名前")), QStringLiteral("7"));
}

// This suite runs on the embedded path only, as explained in the comment above DataXmlStrictNames.
INSTANTIATE_TEST_SUITE_P(Paths, DataXmlStrictNames, ::testing::Values(DbPath::Sqlite), zp::test::dbPathName);

INSTANTIATE_TEST_SUITE_P(Paths, DataXmlNames, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);

INSTANTIATE_TEST_SUITE_P(Paths, DataXml, ::testing::Values(DbPath::Sqlite, DbPath::Odbc), zp::test::dbPathName);

// The name classes against characters of each kind in the fourth edition's
// tables, and those the fifth edition added.
TEST(XmlNames, FourthEditionClasses) {
    // start says whether the character may begin a name, and inside whether it may appear after
    // the first character. Cases such as digits, combining marks and extenders are allowed inside
    // but not at the start.
    const struct {
        char32_t c;
        const char *what;
        bool start, inside;
    } cases[] = {
        {U'A', "ASCII letter", true, true},
        {U'_', "underscore", true, true},
        {U'-', "hyphen", false, true},
        {U'7', "digit", false, true},
        {U':', "colon (names here are unqualified)", false, false},
        {U'ç', "Latin letter", true, true},
        {U'Ω', "Greek letter", true, true},
        {U'名', "ideograph", true, true},
        {0x0660, "Arabic-Indic digit", false, true},
        {0x0300, "combining grave accent", false, true},
        {0x00B7, "middle dot (extender)", false, true},
        {0x3005, "ideographic iteration mark (extender)", false, true},
        {0x20AC, "euro sign", false, false},
        {0x2070, "superscript zero", false, false},
        {0x01C5, "titlecase digraph", false, false},
        {0x200C, "zero-width non-joiner", false, false},
        {0x00D7, "multiplication sign", false, false},
        {0x10000, "beyond the first plane", false, false},
    };
    // Both name classes are checked for every character, so a character allowed inside a name but
    // not at the start is caught in either direction.
    for (const auto &c : cases) {
        EXPECT_EQ(data::isXmlNameStart(c.c), c.start) << c.what;
        EXPECT_EQ(data::isXmlNameChar(c.c), c.inside) << c.what;
    }
}
