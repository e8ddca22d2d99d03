// Outgoing messages: "0001" orders from staged lines and "9012" replies,
// enciphered and appended to FicheirosEnviar on a real embedded database.

#include "app/appfixture.h"
#include "app/records/Brelvix.h"
#include "app/schema/schema.h"
#include "common/text/messagecipher.h"
#include "common/text/passphrase.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "support/dbfixture.h"

#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

using zp::Brelvix;

namespace {

// Pads text on the right to a fixed field width. leftJustified is called without truncation, so
// longer text keeps its full length and widens the record; that is why callers pass values already
// cut, such as "ENC2026-00".
QString L(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' ')); }
// Pads on the left for right-aligned numeric fields; like L, it never truncates.
QString R(const QString &text, int width) { return text.rightJustified(width, QLatin1Char(' ')); }
// A run of blanks, used for every empty slot of the record layout.
QString B(int width) { return QString(width, QLatin1Char(' ')); }
// Today's date as ten characters in yyyy-MM-dd form, as the appended row and the reply header
// carry it.
QString todayText() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// One staged order line. All three values go into text columns as written, so quantities keep any
// separators the test gives them.
struct Staged {
    QString codigo, descricao, quantidade;
};

class OutgoingMessages : public zp::test::AppFixture {
protected:
    // Inserts one Encomendas_Fornecedores row per line. The rows share the sender, receiver and
    // number, a fixed date, external code and supplier name. processada defaults to "N" so the
    // lines wait to be sent; passing "S" stages lines already handled.
    void stage(const QString &emissor, const QString &receptor, const QString &numero, const QList<Staged> &lines,
               const QString &processada = QStringLiteral("N")) {
        for (const Staged &s : lines) {
            db.exec(QStringLiteral("INSERT INTO Encomendas_Fornecedores (Processada, Emissor, Receptor, "
                                   "Receptor_CodigoExterno, Receptor_Nome, Numero, Data, Produto_Codigo, "
                                   "Produto_Descricao, Produto_Quantidade) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {processada, emissor, receptor, QStringLiteral("EXT-77"), QStringLiteral("Fornecedor Exemplo Lda"),
                     numero, QStringLiteral("2026-12-10"), s.codigo, s.descricao, s.quantidade});
        }
    }

    // Runs a one-value query on the fixture database and reads the result as an int; a null result
    // reads as 0.
    int count(const QString &sql, const QVariantList &values = {}) { return db.scalar(sql, values).toInt(); }
    int sentRows() { return count(QStringLiteral("SELECT COUNT(*) FROM FicheirosEnviar")); }

    // Runs Gera_Ficheiro_bln on a connection of its own, inside a committed transaction.
    bool send(const QString &tipo, const QString &texto, QString &emissor, QString &receptor, QString &numero) {
        std::unique_ptr<zp::db::Connection> conn = db.open();
        zp::db::Transaction tx(*conn);
        const bool ok = Brelvix::instance().Gera_Ficheiro_bln(*conn, tipo, texto, emissor, QStringLiteral("501234567"),
                                                              receptor, QStringLiteral("F"), numero);
        // The commit runs even when the call returns false, so lines flagged before a refusal stay
        // flagged. If Gera_Ficheiro_bln throws, the commit is skipped and the Transaction ends
        // uncommitted, which the error tests rely on to find their lines still staged.
        tx.commit();
        return ok;
    }

    // Takes the row-th appended row in NumRegisto order and deciphers its hex Conteudo with the
    // current pass phrase, returning the plain message text.
    QString storedContent(int row = 0) {
        QString hex =
            db.scalar(QStringLiteral("SELECT Conteudo FROM FicheirosEnviar ORDER BY NumRegisto LIMIT 1 OFFSET ?"),
                      {row})
                .toString();
        return zp::Tessun::Decrypt_Novo(hex);
    }
};

// Builds one detail record of the order layout: the code, description and quantity, then zero
// amounts and blank slots. The widths add up to 677 characters (15 + 70 + 20 for the staged values
// plus the fixed tail), the figure the ODBC test also uses.
QString detailRecord(const QString &codigo, const QString &descricao, const QString &quantidade) {
    const QString z4 = R(QStringLiteral("0.0000"), 20);
    const QString z2 = R(QStringLiteral("0.00"), 10);
    return L(codigo, 15) + L(descricao, 70) + R(quantidade, 20) + z4 + z2 + z2 + z2 + B(2) + z2 + L("UNI", 20) +
           z4.repeated(11) + B(20) + B(20) + z4 + B(20) + B(10) + B(10) + z4.repeated(7) + B(2) + B(5) + B(3) + B(20);
}

TEST_F(OutgoingMessages, OrderContentMatchesRecordLayoutByteForByte) {
    stage("0012", "0099", "ENC2026-00042",
          {{"P-001", "Parafuso sextavado M6", "5"}, {"P-002", "Anilha", "1,234.5"}, {"P-003", "Porca", "1,234"}});
    QString emissor = "0012", receptor = "0099", numero = "ENC2026-00042";
    ASSERT_TRUE(send("0001", "", emissor, receptor, numero));

    // The header is 697 characters. The fields through the supplier name end at 104, the blank and
    // zero slots bring it to 673, the fifty-character title brings it to 683, and the
    // fourteen-character number closes it, so the number is read at offset 683.
    const QString header = L("0012", 10) + L("0099", 10) + L("2026-12-10", 10) + "0001" + L("ENC2026-00", 10) +
                           L("EXT-77", 10) + L("Fornecedor Exemplo Lda", 50) + B(50 + 50 + 10 + 20 + 12 + 3) + B(10) +
                           B(10) + R("0", 20) + R("0", 20) + B(1 + 30 + 100) + L("00", 20) +
                           B(3 + 60 + 60 + 30 + 2 + 3 + 3) + "F" + "N" + L("Encomenda ao Fornecedor", 50) + B(10) +
                           L("ENC2026-00042", 14);
    // Quantities come back with four decimals and keep their thousands separator: "5" becomes
    // "5.0000" and "1,234" becomes "1,234.0000". CRLF separates the records and the totals record
    // (10 + 4×20 = 90) ends the text without one, so the total is 697+2 + 3×(677+2) + 90 = 2826.
    const QString expected = header + "\r\n" + detailRecord("P-001", "Parafuso sextavado M6", "5.0000") + "\r\n" +
                             detailRecord("P-002", "Anilha", "1,234.5000") + "\r\n" +
                             detailRecord("P-003", "Porca", "1,234.0000") + "\r\n" + "TOTAIS$$$$" +
                             R("0", 20).repeated(4);
    // These pin the expected layout itself, so a change to L, R or the field list is caught before
    // the stored content is compared.
    ASSERT_EQ(header.size(), 697);
    ASSERT_EQ(expected.size(), 2826);

    const QString content = storedContent();
    EXPECT_EQ(content, expected);
    // The document number stands whole at the end of the header and in the row.
    EXPECT_EQ(content.mid(683, 14), L("ENC2026-00042", 14));
    EXPECT_EQ(db.scalar("SELECT NumDocumento FROM FicheirosEnviar").toString(), QStringLiteral("ENC2026-00042"));
    // All three staged lines are flagged as processed and none is left waiting.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'S'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'N'"), 0);
    // Read back through the record reader.
    EXPECT_EQ(Brelvix::instance().Campo_var(content, 5).toString(), QStringLiteral("ENC2026-00"));
    // Section 2 of the CRLF split is the second detail record, the P-002 line; its field 33 is the
    // description.
    EXPECT_EQ(Brelvix::instance().Campo_var(content.section("\r\n", 2, 2), 33).toString(), QStringLiteral("Anilha"));
}

TEST_F(OutgoingMessages, AppendedRowHoldsEveryFixedValue) {
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}});
    QString emissor = "0012 ", receptor = "0099", numero = "N1"; // trailing blanks compare equal
    // A two-second margin on each side of DataSys lets the time checks pass with no exact clock
    // match.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_TRUE(send("0001", "", emissor, receptor, numero));
    // No override cursor is left set after a successful send.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(emissor, QStringLiteral("0012")); // cleaned by the header's field 1

    std::unique_ptr<zp::db::Connection> conn = db.open();
    zp::db::Reader row = conn->query(QStringLiteral("SELECT * FROM FicheirosEnviar"));
    ASSERT_TRUE(row.next());
    // Lists each column with a fixed value in the appended row. Each must be non-null and equal as
    // text, so empty columns hold "" rather than NULL.
    const struct {
        const char *column;
        QVariant value;
    } fixed[] = {
        {"Emissor", QString("0012")},
        {"Contribuinte", QString("501234567")},
        {"Receptor", QString("0099")},
        {"Data", todayText()},
        {"NumDocumento", QString("N1")},
        {"Tipo", QString("0001")},
        {"Enviada", QString("N")},
        {"EnviadaData", QString("")},
        {"EnviadaNomeFicheiro", QString("")},
        {"Modulo", 2},
        {"DataEntrega", QString("")},
        {"HoraEntrega", QString("")},
        {"Utilizador", QString("00")},
        {"Resposta", 0},
        {"Tentativas", 0},
        {"NomeFicheiro1", QString("")},
        {"NomeFicheiro2", QString("")},
        {"Anexo1", QString("")},
        {"Anexo2", QString("")},
    };
    for (const auto &f : fixed) {
        const QString column = QString::fromLatin1(f.column);
        EXPECT_FALSE(row.isNull(column)) << f.column;
        EXPECT_EQ(row.value(column).toString(), f.value.toString()) << f.column;
    }
    // DataSys is stored as ISO text with milliseconds and must fall inside the window around the
    // send.
    const QDateTime dataSys = QDateTime::fromString(row.value("DataSys").toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(dataSys.isValid()) << row.value("DataSys").toString().toStdString();
    EXPECT_GE(dataSys, before);
    EXPECT_LE(dataSys, QDateTime::currentDateTime().addSecs(2));
    // The stored content is the hex text of a cipher frame, not the plain text.
    const QString hex = row.value("Conteudo").toString();
    EXPECT_FALSE(hex.contains("TOTAIS"));
    EXPECT_TRUE(QRegularExpression("^[0-9A-Fa-f]+$").match(hex).hasMatch());
    // Exactly one row was appended.
    EXPECT_FALSE(row.next());
}

// A reply carries no records. Its header is the sender (10), "0000" (10), the type (4) and today's
// date (10), 34 characters in all, followed by the text as given, however long, even with its own
// CRLF.
TEST_F(OutgoingMessages, ReplyIsOneRecordAddressedToZeros) {
    const QString text =
        QStringLiteral("RECEBIDO_0007_ficheiro com um nome muito comprido que passa os cinquenta.txt\r\nfim");
    QString emissor = "0012", receptor = "0099", numero;
    ASSERT_TRUE(send("9012", text, emissor, receptor, numero));
    // The receiver argument is overwritten with "0000", so a caller that sends again must reset
    // it.
    EXPECT_EQ(receptor, QStringLiteral("0000"));

    const QString content = storedContent();
    EXPECT_EQ(content, L("0012", 10) + L("0000", 10) + "9012" + todayText() + text);
    EXPECT_EQ(content.size(), 34 + text.size());
    EXPECT_EQ(db.scalar("SELECT Receptor FROM FicheirosEnviar").toString(), QStringLiteral("0000"));
    EXPECT_EQ(db.scalar("SELECT Tipo FROM FicheirosEnviar").toString(), QStringLiteral("9012"));
    // A reply sent with an empty number stores an empty NumDocumento.
    EXPECT_EQ(db.scalar("SELECT NumDocumento FROM FicheirosEnviar").toString(), QStringLiteral(""));
}

// On SQL Server a message not yet sent has no send or delivery date: a
// date-typed column gets a date null ("" would read as 1900-01-01), a text
// one keeps "".
TEST_F(OutgoingMessages, OnSqlServerADateColumnNotYetDueGetsADateNullAndATextColumnKeepsEmpty) {
    // A fake TDS server accepts the login, so the test can inspect the parameters bound on the SQL
    // Server path.
    zp::test::FakeTdsServer server(zp::test::FakeTdsServer::Logins::Accepted);
    ASSERT_NE(server.port(), 0);
    // Every column the catalogue is asked about is a datetime.
    server.answerRowsWhen(QStringLiteral("INFORMATION_SCHEMA.COLUMNS"),
                          {QStringLiteral("type_name"), QStringLiteral("char_length"), QStringLiteral("nullable"),
                           QStringLiteral("num_precision"), QStringLiteral("num_scale")},
                          {{"datetime", "", "YES", "", ""}});
    {
        zp::db::Connection conn;
        conn.open(zp::test::FakeTdsServer::loginOptions(server.port()));
        QString emissor = "0012", receptor = "0099", numero;
        ASSERT_TRUE(
            Brelvix::instance().Gera_Ficheiro_bln(conn, "9012", "R.txt", emissor, "501234567", receptor, "C", numero));
        conn.close();
    }
    // Only INSERT requests into FicheirosEnviar are checked; seen proves that at least one
    // arrived.
    bool seen = false;
    for (const auto &request : server.requests()) {
        if (!request.text.startsWith(QStringLiteral("INSERT INTO FicheirosEnviar")))
            continue;
        seen = true;
        // The insert's values are taken as the last 21 parameters of the request, so param indexes
        // count from there and any parameters sent before them are skipped.
        constexpr int kValues = 21;
        ASSERT_GE(request.params.size(), kValues);
        const auto param = [&](int i) { return request.params[request.params.size() - kValues + i]; };
        for (int i : {8, 11, 12}) { // EnviadaData, DataEntrega, HoraEntrega
            SCOPED_TRACE(i);
            EXPECT_TRUE(param(i).isNull);
            EXPECT_EQ(param(i).type, 0x2a); // datetime2
        }
        // The text column gets a non-null empty string rather than a null.
        EXPECT_FALSE(param(9).isNull); // EnviadaNomeFicheiro
        EXPECT_TRUE(param(9).value.isEmpty());
    }
    EXPECT_TRUE(seen);
}

// One refused call: the type, sender and receiver passed to send, and whether its staged lines end
// up flagged.
struct Refusal {
    const char *name;
    const char *tipo;
    const char *emissor;
    const char *receptor;
    bool linesFlagged; // the order's lines are built (and flagged) before the checks
};

// Reuses the message fixture with one Refusal parameter per case.
class OutgoingRefusals : public OutgoingMessages, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OutgoingRefusals, AppendNothing) {
    const Refusal &r = GetParam();
    // Two lines are staged for each case, so a flagged case counts 2 and an unflagged one 0.
    stage(r.emissor, r.receptor, "N1", {{"P-001", "Parafuso", "5"}, {"P-002", "Anilha", "2"}});
    QString emissor = r.emissor, receptor = r.receptor, numero = "N1";
    // Every case returns false and appends no row. Because send commits even on false, marks set
    // before the refusal persist.
    EXPECT_FALSE(send(r.tipo, "ficheiro.txt", emissor, receptor, numero)) << r.name;
    EXPECT_EQ(sentRows(), 0) << r.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'S'"), r.linesFlagged ? 2 : 0)
        << r.name;
}

// Order refusals come after the lines are flagged; type and reply refusals come before. Sender and
// receiver are compared ignoring case and blanks, so "ab1" meets " AB1". The type is compared
// exactly, so "9012 " with a trailing blank is refused.
const Refusal refusals[] = {
    {"OrderToItsOwnSender", "0001", "0012", "0012", true},
    {"OrderToOwnSenderIgnoringCaseAndBlanks", "0001", "ab1", " AB1", true},
    {"OrderWithBlankReceiver", "0001", "0012", "  ", true},
    {"OrderWithBlankSender", "0001", "", "0099", true},
    {"OtherType", "0003", "0012", "0099", false},
    {"BlankType", "", "0012", "0099", false},
    {"TypeComparedExactly", "9012 ", "0012", "0099", false},
    {"ReplyWithBlankSender", "9012", " ", "0099", false},
    {"ReplyFromZeros", "9012", "0000", "0099", false},
};

// Each case is named after its Refusal name, so those names must stay unique and valid as test
// identifiers.
INSTANTIATE_TEST_SUITE_P(Gera, OutgoingRefusals, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OutgoingMessages, OrderWithoutStagedLinesAppendsNothing) {
    // N1's only line is already flagged "S", so the first send finds nothing for it.
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}}, QStringLiteral("S"));
    stage("0012", "0099", "N2", {{"P-002", "Anilha", "5"}});
    QString emissor = "0012", receptor = "0099", numero = "N1";
    EXPECT_FALSE(send("0001", "", emissor, receptor, numero));
    EXPECT_EQ(sentRows(), 0);

    // A second order for the same number is sent only for lines staged since.
    numero = "N2";
    // The first send of N2 flags its line and the second finds none left. A line staged afterwards
    // lets a third send succeed with that line alone.
    EXPECT_TRUE(send("0001", "", emissor, receptor, numero));
    EXPECT_FALSE(send("0001", "", emissor, receptor, numero));
    stage("0012", "0099", "N2", {{"P-003", "Porca", "1"}});
    EXPECT_TRUE(send("0001", "", emissor, receptor, numero));
    EXPECT_EQ(sentRows(), 2);
    EXPECT_EQ(storedContent(1).count("\r\n"), 2); // header and one detail record
}

TEST_F(OutgoingMessages, OrderTakesOnlyLinesOfItsSenderReceiverAndNumber) {
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}});
    stage("0012", "0098", "N1", {{"X-001", "Outro fornecedor", "1"}});
    stage("0013", "0099", "N1", {{"X-002", "Outra entidade", "1"}});
    // N10 would match a prefix search on N1, so leaving it out shows the number is compared
    // exactly.
    stage("0012", "0099", "N10", {{"X-003", "Outro numero", "1"}});
    QString emissor = "0012", receptor = "0099", numero = "N1";
    ASSERT_TRUE(send("0001", "", emissor, receptor, numero));
    const QString content = storedContent();
    EXPECT_TRUE(content.contains("P-001"));
    EXPECT_FALSE(content.contains("X-00"));
    // The three lines of other senders, receivers or numbers stay unflagged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'N'"), 3);
}

TEST_F(OutgoingMessages, RolledBackOrderLeavesLinesStagedAndNoRow) {
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}});
    {
        std::unique_ptr<zp::db::Connection> conn = db.open();
        zp::db::Transaction tx(*conn);
        QString emissor = "0012", receptor = "0099", numero = "N1";
        ASSERT_TRUE(
            Brelvix::instance().Gera_Ficheiro_bln(*conn, "0001", "", emissor, "501234567", receptor, "F", numero));
        // tx goes out of scope without commit
    }
    // Leaving the scope uncommitted discards both the appended row and the flags.
    EXPECT_EQ(sentRows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'N'"), 1);
}

TEST_F(OutgoingMessages, NullProductQuantityStopsTheOrder) {
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}});
    // This row has no external code or supplier name and a NULL quantity; reading it makes the
    // send throw zp::Error.
    db.exec("INSERT INTO Encomendas_Fornecedores (Processada, Emissor, Receptor, Numero, Data, Produto_Codigo, "
            "Produto_Descricao, Produto_Quantidade) VALUES ('N', '0012', '0099', 'N1', '2026-12-10', 'P-002', "
            "'Anilha', NULL)");
    QString emissor = "0012", receptor = "0099", numero = "N1";
    // The throw skips the commit, so nothing the call wrote persists.
    EXPECT_THROW(send("0001", "", emissor, receptor, numero), zp::Error);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the hourglass is gone on the error path too
    EXPECT_EQ(sentRows(), 0);
    // Both lines are still waiting, the valid one included.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'N'"), 2);
}

// A staged line that another user changes or deletes between the read and
// the mark stops the order with the changed-row number, its text said once.
TEST_F(OutgoingMessages, LineGoneBeforeItsMarkStopsTheOrderWithTheChangedRowText) {
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}, {"P-002", "Anilha", "8"}});
    // The trigger deletes each line just as its Processada is about to change, so the mark finds
    // no row, just as if another user had deleted it.
    db.exec("CREATE TRIGGER gone BEFORE UPDATE OF Processada ON Encomendas_Fornecedores "
            "BEGIN DELETE FROM Encomendas_Fornecedores WHERE NumRegisto = OLD.NumRegisto; END");
    QString emissor = "0012", receptor = "0099", numero = "N1";
    try {
        send("0001", "", emissor, receptor, numero);
        ADD_FAILURE() << "no error";
    } catch (const zp::Error &e) {
        // The number is compared as the signed int the unsigned constant casts to.
        EXPECT_EQ(e.number(), int(0x80040E38u));
        EXPECT_EQ(e.description(), QString::fromUtf8("O registo foi alterado ou apagado por outro utilizador"));
    }
    // No row is appended after the failed mark.
    EXPECT_EQ(sentRows(), 0);
}

TEST_F(OutgoingMessages, StoredContentDeciphersOnlyWithThePassPhrase) {
    // numero stays empty, so each reply stores an empty NumDocumento.
    QString emissor = "0012", receptor = "0099", numero;
    ASSERT_TRUE(send("9012", "f.txt", emissor, receptor, numero));
    EXPECT_TRUE(storedContent().endsWith("f.txt"));
    // Two messages of the same content differ (the frame's random head).
    emissor = "0012";
    receptor = "0099";
    ASSERT_TRUE(send("9012", "f.txt", emissor, receptor, numero));
    // The same plaintext gives different cipher texts, yet both decipher to the same message.
    EXPECT_NE(db.scalar("SELECT Conteudo FROM FicheirosEnviar WHERE NumRegisto = 1"),
              db.scalar("SELECT Conteudo FROM FicheirosEnviar WHERE NumRegisto = 2"));
    EXPECT_EQ(storedContent(0), storedContent(1));

    // Under any other phrase the stored text gives no valid frame.
    qputenv("ZPONTIVO_PASSPHRASE", "Outra-Frase-17car");
    QString hex = db.scalar("SELECT Conteudo FROM FicheirosEnviar WHERE NumRegisto = 1").toString();
    bool frameOk = true;
    // frameOk starts true, so a false afterwards can only come from Decrypt_Novo rejecting the
    // frame.
    const QString other = zp::Tessun::Decrypt_Novo(hex, &frameOk);
    qputenv("ZPONTIVO_PASSPHRASE", zp::test::AppDatabase::passPhrase.toLatin1());
    EXPECT_FALSE(frameOk);
    EXPECT_FALSE(other.endsWith("f.txt"));
}

TEST_F(OutgoingMessages, WithoutAPassPhraseNothingIsSentAndTheOrderStaysStaged) {
    stage("0012", "0099", "N1", {{"P-001", "Parafuso", "5"}});
    // With no pass phrase, both an order and a reply must throw InvalidPassPhrase.
    qunsetenv("ZPONTIVO_PASSPHRASE");
    for (const char *tipo : {"0001", "9012"}) {
        QString emissor = "0012", receptor = "0099", numero = "N1";
        try {
            // If send returns instead of throwing, a failure is recorded for that type.
            send(tipo, "f.txt", emissor, receptor, numero);
            ADD_FAILURE() << tipo << ": no error";
        } catch (const zp::Error &e) {
            EXPECT_EQ(e.number(), int(zp::errors::InvalidPassPhrase)) << tipo;
        }
    }
    // The fixture's phrase is restored before the checks, so a failed expectation still leaves the
    // environment as other tests need it.
    qputenv("ZPONTIVO_PASSPHRASE", zp::test::AppDatabase::passPhrase.toLatin1());
    EXPECT_EQ(sentRows(), 0);
    // The throw skipped the commit, so the order's line is still waiting.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'N'"), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

namespace {

// The same order and reply through the embedded driver and through ODBC,
// where the driver binds values and reads results its own way.
class OutgoingOnEachPath : public ::testing::TestWithParam<zp::test::AppPath> {};

TEST_P(OutgoingOnEachPath, OrderAndReplyStoredAndReadBack) {
    // Each path opens its own AppDatabase, so the two runs share no rows.
    zp::test::AppDatabase db(GetParam());
    auto conn = db.open();
    // The schema run is repeatable on this path too.
    zp::schema::criarActualizarTabelas(*conn);
    // Stages two lines of the same order, P-1 and P-2, each with quantity "3".
    for (int i = 1; i <= 2; ++i)
        conn->execute(
            QStringLiteral("INSERT INTO Encomendas_Fornecedores (Processada, Emissor, Receptor, Numero, Data, "
                           "Produto_Codigo, Produto_Descricao, Produto_Quantidade) "
                           "VALUES ('N', '0012', '0099', 'ENC-1', '2026-12-10', ?, 'Artigo', '3')"),
            {QStringLiteral("P-%1").arg(i)});
    {
        // The order and the reply share one transaction and are committed together.
        zp::db::Transaction tx(*conn);
        QString emissor = "0012", receptor = "0099", numero = "ENC-1";
        ASSERT_TRUE(
            Brelvix::instance().Gera_Ficheiro_bln(*conn, "0001", "", emissor, "501234567", receptor, "F", numero));
        // The call rewrites replyTo to "0000"; none stays an empty number.
        QString replyTo = "0099", none;
        // emissor is reset because the order call may rewrite it with the header's cleaned sender.
        emissor = "0012";
        ASSERT_TRUE(
            Brelvix::instance().Gera_Ficheiro_bln(*conn, "9012", "R.txt", emissor, "501234567", replyTo, "C", none));
        tx.commit();
    }
    QStringList contents;
    {
        zp::db::Reader r = conn->query(
            QStringLiteral("SELECT Conteudo, Data, DataSys, Modulo FROM FicheirosEnviar ORDER BY NumRegisto"));
        while (r.next()) {
            QString hex = r.value(0).toString();
            contents << zp::Tessun::Decrypt_Novo(hex);
            EXPECT_EQ(r.value(1).toString(), todayText());
            // Replacing the space accepts DataSys with either a space or the ISO "T" between date
            // and time.
            QString dataSys = r.value(2).toString();
            EXPECT_TRUE(QDateTime::fromString(dataSys.replace(' ', 'T'), Qt::ISODateWithMs).isValid())
                << dataSys.toStdString();
            EXPECT_EQ(r.value(3).toInt(), 2);
        }
    }
    ASSERT_EQ(contents.size(), 2);
    // A 697-character header plus CRLF, two 677-character detail records each plus CRLF, and the
    // 90-character totals record: 2147 characters.
    EXPECT_EQ(contents[0].size(), 697 + 2 + 2 * (677 + 2) + 90);
    EXPECT_EQ(contents[1], L("0012", 10) + L("0000", 10) + "9012" + todayText() + "R.txt");
    EXPECT_EQ(
        conn->scalar(QStringLiteral("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE Processada = 'S'")).toInt(), 2);
}

// Runs the test once per path, named Sqlite or Odbc.
INSTANTIATE_TEST_SUITE_P(Paths, OutgoingOnEachPath,
                         ::testing::Values(zp::test::AppPath::Sqlite, zp::test::AppPath::Odbc), [](const auto &info) {
                             return std::string(info.param == zp::test::AppPath::Odbc ? "Odbc" : "Sqlite");
                         });

} // namespace
