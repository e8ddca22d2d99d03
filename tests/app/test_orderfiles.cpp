// Order text files: client file layout, supplier file reading, folders.

#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "platform/error.h"
#include "support/dbfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::orderfiles;

namespace {

const QDate kToday(2026, 12, 14);

// A detail record with the product code at 1..15 and the quantity at 86..105.
QString detailRecord(const QString &code, const QString &quantity) {
    // The product code is padded to 15 characters (1..15) and followed by 70 blanks (16..85). The
    // quantity is right-justified in 20 characters (86..105). With a code of at most 15 characters
    // and a quantity of at most 20, the built part is exactly 105 characters long.
    QString record = code.leftJustified(15) + QString(70, u' ') + quantity.rightJustified(20);
    // Pads the record to the 677 characters of a detail record. For the 105 characters built
    // above, that adds 572 blanks.
    return record + QString(677 - record.size(), u' ');
}

// ---------------------------------------------------------------- client file

TEST(ClientOrderFile, WritesTheLinesInOrderWithCrLfAndWindows1252) {
    // The expected bytes show the layout. The ORIGEM line holds F, the external code, the document
    // number and ten A's. The DESTINO line holds the destination followed by \K1. The DATA line
    // holds the date and time. Then come the ASSUNTO line, one code,quantity line per product and
    // the closing $.$ line. Every line ends with CR LF, and É is written as the single
    // Windows-1252 byte 0xC9.
    ClientOrderFile file;
    file.externalCode = QStringLiteral("00000XY12");
    file.documentNumber = QStringLiteral("DOC-77");
    file.destinationCode = QStringLiteral("ARMAZÉM");
    file.date = QStringLiteral("20240131");
    file.time = QStringLiteral("1405");
    // The second line has an empty code, and it is still written, as ",0000".
    file.lines = {{QStringLiteral("ABC1234"), QStringLiteral("0012")}, {QString(), QStringLiteral("0000")}};
    const QByteArray expected("ORIGEM:F00000XY12,DOC-77,AAAAAAAAAA\r\n"
                              "DESTINO:ARMAZ\xc9M\\K1\r\n"
                              "DATA:20240131,1405\r\n"
                              "ASSUNTO:ENCOM,T\r\n"
                              "ABC1234,0012\r\n"
                              ",0000\r\n"
                              "$.$\r\n");
    EXPECT_EQ(writeClientOrderFile(file), expected);

    // With no destination, the DESTINO line is still written, holding only \K1.
    file.destinationCode.clear();
    EXPECT_TRUE(writeClientOrderFile(file).contains("\r\nDESTINO:\\K1\r\n"));
}

TEST(ClientOrderFile, ExternalCodeKeepsTheLastNineCharactersFilledWithZeros) {
    // The code is trimmed and only its last nine characters are kept; a shorter code is filled
    // with zeros on the left. For example, "  XY12  " trims to XY12, which becomes 00000XY12, and
    // an empty code becomes nine zeros.
    struct Case {
        const char *code;
        const char *expected;
    } cases[] = {
        {"XYZ123QRS456", "123QRS456"}, {"XY12", "00000XY12"}, {"  XY12  ", "00000XY12"}, {"", "000000000"},
        {"123456789", "123456789"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clientExternalCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.expected)) << c.code;
}

TEST(ClientOrderFile, QuantityIsFourCharactersCutAndFilled) {
    // The value is written with the given decimal point, cut to its first four characters without
    // rounding, and filled with zeros on the left. The expected texts show that a raw 125000
    // stands for 12.5, giving "12.5" or "12,5". A raw 15000 (1.5) gives "1,5", filled to "01,5".
    // For -5, the zeros go before the sign: "00-5".
    struct Case {
        Currency value;
        const char *point;
        const char *expected;
    } cases[] = {
        {Currency(12), ".", "0012"},
        {Currency(0), ".", "0000"},
        {Currency(12345), ".", "1234"},
        {Currency::fromRaw(125000), ",", "12,5"},
        {Currency::fromRaw(125000), ".", "12.5"},
        {Currency::fromRaw(15000), ",", "01,5"},
        {Currency(-5), ".", "00-5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clientQuantity(c.value, QString::fromLatin1(c.point)), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(ClientOrderFile, ProductLineFromADetailRecord) {
    // The expected code is the text before the first '-'. The quantity "1,234.5000" is read as
    // 1234.5 and then follows the client quantity rule: "1234.5" is cut to "1234".
    ClientProductLine line = clientProductLine(
        detailRecord(QStringLiteral("PRODUCT-CODE-15"), QStringLiteral("1,234.5000")), QStringLiteral("."));
    EXPECT_EQ(line.code, QStringLiteral("PRODUCT"));
    EXPECT_EQ(line.quantity, QStringLiteral("1234"));

    // Leading blanks of the code are dropped, and 7.0000 becomes 7, filled to "0007".
    line = clientProductLine(detailRecord(QStringLiteral("  AB"), QStringLiteral("7.0000")), QStringLiteral("."));
    EXPECT_EQ(line.code, QStringLiteral("AB"));
    EXPECT_EQ(line.quantity, QStringLiteral("0007"));

    // An empty piece (a content ending with CR LF) gives an empty code and 0000.
    line = clientProductLine(QString(), QStringLiteral("."));
    EXPECT_EQ(line.code, QString());
    EXPECT_EQ(line.quantity, QStringLiteral("0000"));
}

TEST(ClientOrderFile, DateAndFileName) {
    // A yyyy-MM-dd date loses its dashes. An empty or blank date falls back to the given today in
    // yyyyMMdd form.
    EXPECT_EQ(clientFileDate(QStringLiteral("2024-01-31"), kToday), QStringLiteral("20240131"));
    EXPECT_EQ(clientFileDate(QString(), kToday), QStringLiteral("20261214"));
    EXPECT_EQ(clientFileDate(QStringLiteral("   "), kToday), QStringLiteral("20261214"));

    const QDateTime stamp(QDate(2024, 1, 31), QTime(14, 5, 33));
    // With the time stamp flag set, the name gets _yyyy_MM_dd_HH_mm_ss before the extension;
    // without it, the name is just name.ext.
    EXPECT_EQ(clientFileName(QStringLiteral("NOTA"), true, stamp, QStringLiteral("TXT")),
              QStringLiteral("NOTA_2024_01_31_14_05_33.TXT"));
    EXPECT_EQ(clientFileName(QStringLiteral("NOTA"), false, stamp, QStringLiteral("TXT")), QStringLiteral("NOTA.TXT"));
    // The log line is three blanks, a dash, the client name, four blanks and the file name in
    // brackets.
    EXPECT_EQ(clientFileLogLine(QStringLiteral("Cliente Um"), QStringLiteral("NOTA.TXT")),
              QStringLiteral("   - Documento recebido de Cliente Um    [NOTA.TXT]"));
}

// -------------------------------------------------------------- supplier file

TEST(SupplierOrderFile, SplitKeepsTheClosingCrOfEveryLineButTheLast) {
    // CR LF, a lone LF and a lone CR each end a piece, and every piece except the last ends with a
    // CR. Leading blanks of the first line are dropped, but its trailing blank stays.
    const QStringList pieces = splitSupplierFile(QByteArray("  A \r\nB\nC\rD"));
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces.at(0), QStringLiteral("A \r"));
    EXPECT_EQ(pieces.at(1), QStringLiteral("B\r"));
    EXPECT_EQ(pieces.at(2), QStringLiteral("C\r"));
    EXPECT_EQ(pieces.at(3), QStringLiteral("D"));

    // Text with no line break gives a single piece.
    EXPECT_EQ(splitSupplierFile(QByteArray("one line")).size(), 1);
    // A final CR LF leaves an empty last piece.
    EXPECT_EQ(splitSupplierFile(QByteArray("x\r\n")).last(), QString());
    // The bytes are read in a single-byte code page, so E7 and E3 become ç and ã.
    EXPECT_EQ(splitSupplierFile(QByteArray("Ma\xe7\xe3\r\n")).first(), QStringLiteral("Maçã\r"));
}

TEST(SupplierOrderFile, OrderNumberOfTheFirstLine) {
    // For lines whose number is closed by a comma, the number is the text between the first comma
    // and the next one, with blanks trimmed. A second, empty field (",,") does not change it.
    struct Case {
        const char *line;
        const char *expected;
    } cases[] = {
        {"ORIGEM:F000123456,4711,\r", "4711"},
        {"ORIGEM:F000123456,4711\r", "471"},
        {"ORIGEM:F000123456,4711,,\r", "4711"},
        {"ORIGEM:F000123456, 4711 ,\r", "4711"},
        {"NOCOMMA\r", "NOCOMM"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(supplierOrderNumber(QString::fromLatin1(c.line)), QString::fromLatin1(c.expected)) << c.line;

    // The first "," as the last character before the CR leaves a negative length.
    EXPECT_THROW(supplierOrderNumber(QStringLiteral("ORIGEM:F000123456,\r")), Error);
}

TEST(SupplierOrderFile, IdentificationComparesCharacters12To17) {
    // "ORIGEM:F" takes characters 1..8, so "000123456" sits at 9..17 and characters 12..17 are
    // 123456. Only an identification of exactly those six characters matches. A longer text that
    // ends in them, or a shorter tail of them, does not match.
    const QString line = QStringLiteral("ORIGEM:F000123456,4711,\r");
    EXPECT_TRUE(supplierIdentificationMatches(line, QStringLiteral("123456")));
    EXPECT_FALSE(supplierIdentificationMatches(line, QStringLiteral("0123456")));
    EXPECT_FALSE(supplierIdentificationMatches(line, QStringLiteral("3456")));
    EXPECT_FALSE(supplierIdentificationMatches(line, QStringLiteral("ABCD123456")));
}

TEST(SupplierOrderFile, OrderDateOfTheThirdLine) {
    // A valid yyyyMMdd becomes yyyy-MM-dd. An empty date becomes today. Otherwise, the expected
    // values rearrange the pieces as day-month-year: a missing day and month leave "--2024", and
    // the impossible 20240231 gives 31-02-2024.
    struct Case {
        const char *line;
        const char *expected;
    } cases[] = {
        {"DATA:20240131,1015\r", "2024-01-31"},
        {"DATA:\r", "2026-12-14"},
        {"DATA:", "2026-12-14"},
        {"DATA:2024\r", "--2024"},
        {"DATA:20240231,1015\r", "31-02-2024"},
        {"DATA:2024AB31\r", "31-AB-2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(supplierOrderDate(QString::fromLatin1(c.line), kToday), QString::fromLatin1(c.expected)) << c.line;
}

TEST(SupplierOrderFile, ProductLines) {
    // The code is the text before the comma, trimmed and cut to 15 characters. The quantity keeps
    // at most its first four characters, drops leading zeros, and becomes 0 when it is not a
    // number. A blank code, or a line without a comma, is not a product line.
    struct Case {
        const char *line;
        bool product;
        const char *code;
        const char *quantity;
    } cases[] = {
        {"A,12345\r", true, "A", "1234"}, {"A,1.5\r", true, "A", "1.5"},
        {"A,0012\r", true, "A", "12"},    {"A,x\r", true, "A", "0"},
        {"A,-3\r", true, "A", "-3"},      {"  LONGPRODUCTCODE1234 ,2\r", true, "LONGPRODUCTCODE", "2"},
        {" ,5\r", false, "", ""},         {"no comma\r", false, "", ""},
    };
    for (const auto &c : cases) {
        SupplierProductLine line;
        ASSERT_EQ(readSupplierProductLine(QString::fromLatin1(c.line), line), c.product) << c.line;
        if (c.product) {
            EXPECT_EQ(line.code, QString::fromLatin1(c.code)) << c.line;
            EXPECT_EQ(line.quantity, QString::fromLatin1(c.quantity)) << c.line;
        }
    }
}

TEST(SupplierOrderFile, CompleteOnlyWithAClosingLineFollowedByABreak) {
    // These four header pieces take the places that are never read as products.
    const QByteArray head("ORIGEM:F000123456,4711,\r\nDESTINO:\\K1\r\nDATA:20240131,1015\r\nASSUNTO:ENCOM,T\r\n");

    SupplierLines lines = readSupplierLines(splitSupplierFile(head + "A,1\r\nB,2\r\n$.$\r\nC,3\r\n"));
    EXPECT_TRUE(lines.complete);
    ASSERT_EQ(lines.products.size(), 3); // lines after the closing line count too
    EXPECT_EQ(lines.products.at(2).code, QStringLiteral("C"));

    // A $.$ that is the last piece has no closing CR, so the file counts as unfinished.
    lines = readSupplierLines(splitSupplierFile(head + "A,1\r\n$.$"));
    EXPECT_FALSE(lines.complete);

    // A file with only the header and the closing line is complete and has no products.
    lines = readSupplierLines(splitSupplierFile(head + "$.$\r\n"));
    EXPECT_TRUE(lines.complete);
    EXPECT_TRUE(lines.products.isEmpty());

    // Lines 2 to 4 are never product lines.
    lines = readSupplierLines(splitSupplierFile(QByteArray("1,1\r\n2,2\r\n3,3\r\n4,4\r\n$.$\r\n")));
    EXPECT_TRUE(lines.complete);
    EXPECT_TRUE(lines.products.isEmpty());
}

TEST(OrderFiles, AClientFileReadsBackAsASupplierFile) {
    ClientOrderFile file;
    // The identification 123456 becomes 000123456, which puts 123456 at characters 12..17 of the
    // ORIGEM line.
    file.externalCode = clientExternalCode(QStringLiteral("123456"));
    file.documentNumber = QStringLiteral("4711");
    file.date = QStringLiteral("20240131");
    file.time = QStringLiteral("1015");
    // These are written as 0012 and 01.5, and they read back with the leading zeros dropped, as 12
    // and 1.5.
    file.lines = {{QStringLiteral("ABC"), clientQuantity(Currency(12), QStringLiteral("."))},
                  {QStringLiteral("XYZ"), clientQuantity(Currency::fromRaw(15000), QStringLiteral("."))}};
    const QStringList pieces = splitSupplierFile(writeClientOrderFile(file));
    // The client file's first line closes with ",AAAAAAAAAA", not with ",".
    EXPECT_EQ(supplierOrderNumber(pieces.at(0)), QStringLiteral("4711,AAAAAAAAA"));
    EXPECT_TRUE(supplierIdentificationMatches(pieces.at(0), QStringLiteral("123456")));
    EXPECT_EQ(supplierOrderDate(pieces.at(2), kToday), QStringLiteral("2024-01-31"));
    const SupplierLines lines = readSupplierLines(pieces);
    EXPECT_TRUE(lines.complete);
    ASSERT_EQ(lines.products.size(), 2);
    EXPECT_EQ(lines.products.at(0).code, QStringLiteral("ABC"));
    EXPECT_EQ(lines.products.at(0).quantity, QStringLiteral("12"));
    EXPECT_EQ(lines.products.at(1).quantity, QStringLiteral("1.5"));
}

TEST(SupplierOrderFile, LogLines) {
    // The supplier log lines start with nine blanks and carry the fixed text (0001) after the
    // supplier name.
    EXPECT_EQ(supplierSentLogLine(QStringLiteral("Fornecedor"), QStringLiteral("ORD1.TXT")),
              QStringLiteral("         - Envio ao Fornecedor Fornecedor (0001)    [ORD1.TXT]"));
    EXPECT_EQ(supplierNotSentLogLine(QStringLiteral("Fornecedor")),
              QStringLiteral("         - Não foi possível efectuar o Envio ao Fornecedor Fornecedor (0001)"));
}

} // namespace

// ------------------------------------------------------------ file records

TEST(FileRecordsDestino, ASupplierNameOutsideTheCodePageIsKeptOnBothDatabases) {
    // SQL Server (the TDS stub): the name leaves as UTF-16, which the driver
    // cannot refuse as it refuses "ł" for a varchar parameter in code page 1252.
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    // A port of 0 means the stub is not listening, so nothing below could be checked.
    ASSERT_NE(server.port(), 0);
    db::ConnectionOptions o = zp::test::FakeTdsServer::loginOptions(server.port());
    const QString name = QStringLiteral("Zamówienie_ł.txt");
    {
        db::Connection conn;
        conn.open(o);
        // The arguments are the path, the instance, the destination name and the state P.
        EXPECT_NO_THROW(FileRecords::insert(conn, QStringLiteral("/pasta/.zp-envio"), QStringLiteral("inst-1"), name,
                                            QStringLiteral("P")));
        conn.close();
    }
    bool seen = false;
    // Only the insert statement is inspected. Its destination parameter must equal the name as
    // UTF-16 little-endian bytes, built below as the low byte then the high byte of each
    // character.
    for (const auto &request : server.requests())
        if (request.text.contains(QStringLiteral("insert into ControladorFicheiros"))) {
            seen = true;
            QByteArray utf16;
            for (const QChar c : name)
                utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
            bool bound = false;
            for (const auto &param : request.params)
                bound = bound || param.value == utf16;
            EXPECT_TRUE(bound) << request.text.toStdString();
        }
    EXPECT_TRUE(seen);

    // SQLite: stored and read back as it stands.
    zp::test::TempDatabase db;
    db::Connection conn = db.open();
    FileRecords::ensure(conn);
    FileRecords::insert(conn, QStringLiteral("/pasta/.zp-envio"), QStringLiteral("inst-1"), name, QStringLiteral("P"));
    // The record is looked up by path, and its destination must come back unchanged, character for
    // character.
    const auto record = FileRecords::find(conn, QStringLiteral("/pasta/.zp-envio"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->destino, name);
}

namespace {

db::ConnectionOptions tdsStubLogin(int port) { return zp::test::FakeTdsServer::loginOptions(port); }

// Returns the index of the first statement that contains the needle, ignoring case, or -1.
// Comparing these indexes checks the order in which statements were sent.
qsizetype firstWith(const QStringList &statements, const QString &needle) {
    for (qsizetype i = 0; i < statements.size(); ++i)
        if (statements[i].contains(needle, Qt::CaseInsensitive))
            return i;
    return -1;
}

} // namespace

TEST(FileRecordsKey, OnSqlServerEveryLookUpSeeksAnIndexedChecksumOfTheName) {
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    const QString path = QStringLiteral("/pasta/.zp-envio-0001");
    {
        db::Connection conn;
        conn.open(tdsStubLogin(server.port()));
        FileRecords::ensure(conn);
        FileRecords::insert(conn, path, QStringLiteral("inst-1"), QStringLiteral("0001.txt"), QStringLiteral("P"));
        // Each call from find to forget sends one look-up by path. The loop below counts these
        // look-ups and checks their form.
        EXPECT_FALSE(FileRecords::find(conn, path).has_value());
        FileRecords::confirm(conn, path, QStringLiteral("inst-1"));
        FileRecords::takeBack(conn, path, QStringLiteral("inst-2"));
        FileRecords::forget(conn, path);
        conn.close();
    }
    const QStringList statements = server.statements();
    const qsizetype created = firstWith(statements, QStringLiteral("create table ControladorFicheiros"));
    const qsizetype keyed =
        firstWith(statements,
                  QStringLiteral("alter table ControladorFicheiros add ChaveFicheiro as checksum(Ficheiro) persisted"));
    const qsizetype indexed = firstWith(
        statements,
        QStringLiteral("create index IX_ControladorFicheiros_ChaveFicheiro on ControladorFicheiros(ChaveFicheiro)"));
    ASSERT_GE(created, 0);
    // The checksum column must be added after the table is created, and the index must be created
    // after the column.
    EXPECT_GT(keyed, created);
    EXPECT_GT(indexed, keyed);
    // The index takes writes only with ARITHABORT on.
    const qsizetype session = firstWith(statements, QStringLiteral("SET ARITHABORT ON"));
    ASSERT_GE(session, 0);
    EXPECT_LT(session, created);

    // The indexed checksum narrows the search, and the exact comparison of Ficheiro settles it, so
    // each look-up binds the path twice. The parameter is cast to varchar so that its checksum is
    // taken on a varchar value.
    const QString seek = QStringLiteral("checksum(Ficheiro) = checksum(cast(? as varchar(4000))) and Ficheiro = ?");
    int lookUps = 0;
    for (const auto &request : server.requests()) {
        // The driver names the markers @P1, @P2...
        const QString text =
            QString(request.text).replace(QRegularExpression(QStringLiteral("@P\\d+")), QStringLiteral("?"));
        // Select, delete and update statements all contain one of these texts, while the insert
        // does not, so it is skipped.
        if (!text.contains(QStringLiteral("from ControladorFicheiros where")) &&
            !text.startsWith(QStringLiteral("update ControladorFicheiros")))
            continue;
        SCOPED_TRACE(text.toStdString());
        ++lookUps;
        EXPECT_TRUE(text.contains(seek));
        // No statement may compare Ficheiro directly as its first condition, because that would
        // bypass the checksum index.
        EXPECT_FALSE(text.contains(QStringLiteral("where Ficheiro")));
        int pathBound = 0;
        for (const auto &param : request.params)
            pathBound += param.value == path.toLatin1() ? 1 : 0;
        EXPECT_EQ(pathBound, 2);
    }
    EXPECT_EQ(lookUps, 4); // find, confirm, take back, forget
}

TEST(FileRecordsKey, AKeyOrIndexAlreadyThereRefusedOrLockedLeavesTheRecordsWorking) {
    // In every case below, ensure must not throw, the key must still be attempted, no index must
    // be created, and forget must still send its delete.
    const QString addKey = QStringLiteral("add ChaveFicheiro");
    const QString createIndex = QStringLiteral("create index");
    const struct {
        const char *what;
        bool indexThere; // the catalogue lists the index (another controller made it)
        bool keyRefused; // adding the key fails (made meanwhile, or no right to alter)
        bool keyLocked;  // adding the key meets another program's lock: tried again at the next call
    } cases[] = {
        {"index already there", true, false, false},
        {"key refused", false, true, false},
        {"key locked", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
        ASSERT_NE(server.port(), 0);
        if (c.indexThere)
            server.answerTextWhen(QStringLiteral("from sys.indexes"), "IX_ControladorFicheiros_ChaveFicheiro");
        if (c.keyRefused)
            server.failWhen(addKey, 1088,
                            QStringLiteral("Cannot find the object \"ControladorFicheiros\" because it "
                                           "does not exist or you do not have permissions."));
        if (c.keyLocked)
            server.failWhen(addKey, 1222, QStringLiteral("Lock request time out period exceeded."));
        db::Connection conn;
        conn.open(tdsStubLogin(server.port()));
        bool ready = false;
        EXPECT_NO_THROW(ready = FileRecords::ensure(conn));
        // Only the lock makes ensure report that it is not ready; a refused key or an existing
        // index still counts as ready.
        EXPECT_EQ(ready, !c.keyLocked);
        EXPECT_NO_THROW(FileRecords::forget(conn, QStringLiteral("/pasta/.zp-envio")));
        conn.close();
        const QStringList statements = server.statements();
        EXPECT_GE(firstWith(statements, addKey), 0);
        EXPECT_LT(firstWith(statements, createIndex), 0);
        EXPECT_GE(firstWith(statements, QStringLiteral("delete from ControladorFicheiros")), 0);
    }
}
