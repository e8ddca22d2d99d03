/*
 * Builds a demonstration setup for a newly created default database. The login notes the server,
 * and pending reports whether it is the current one. seed then creates the folders, makes sure a
 * message pass phrase exists, and inserts one entity, a client and a supplier equivalence, and
 * three unprocessed received messages. It also turns on automatic start, all in one transaction.
 * Afterwards seed writes one supplier order file into the supplier folder. The message contents
 * are fixed-width records built by the local helpers.
 */
#include "app/shell/demoseed.h"
#include "platform/fs/files.h"

#include "common/data/mainmod.h"
#include "common/text/messagecipher.h"
#include "common/text/passphrase.h"
#include "platform/ansi.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

namespace zp::shell::demo {

namespace {

// Empty means nothing is pending. Only noteLoginServer sets it; seed and reset clear it.
QString s_newServer; // an embedded server noted as new by the login

const QString kEntidade = QStringLiteral("0101");
const QString kContribuinte = QStringLiteral("500000000");
const QString kCliente = QStringLiteral("0002");
const QString kFornecedor = QStringLiteral("0003");
const QString kCRLF = QStringLiteral("\r\n");

// left both cuts and pads to exactly width. right only pads, so a value longer than its width
// keeps its length and lengthens the record.
QString left(const QString &text, int width) { return text.left(width).leftJustified(width, QLatin1Char(' ')); }
QString right(const QString &text, int width) { return text.rightJustified(width, QLatin1Char(' ')); }

// A header record of 697 characters: sender, receiver, date, type, document
// number, receiver's external code and name, the fields this system leaves
// blank, and the document number again at 684.
QString headerRecord(const QString &sender, const QString &receiver, const QString &date, const QString &type,
                     const QString &document, const QString &externalCode, const QString &name) {
    QString r;
    r += left(sender, 10) + left(receiver, 10) + left(date, 10) + left(type, 4) + left(document, 10);
    r += left(externalCode, 10) + left(name, 50);
    r += left(QString(), 50) + left(QString(), 50) + left(QString(), 10) + left(QString(), 20);
    r += left(QString(), 12) + left(QString(), 3) + right(QString(), 10) + left(QString(), 10);
    r += right(QStringLiteral("0"), 20) + right(QStringLiteral("0"), 20);
    r += left(QString(), 1) + left(QString(), 30) + left(QString(), 100) + left(QStringLiteral("00"), 20);
    r += left(QString(), 3) + left(QString(), 60) + left(QString(), 60) + left(QString(), 30);
    r += left(QString(), 2) + left(QString(), 3) + left(QString(), 3);
    r += left(QStringLiteral("F"), 1) + left(QStringLiteral("N"), 1) +
         left(QStringLiteral("Encomenda de Demonstração"), 50);
    // Ten blanks bring the record to 683 characters, so the document number starts at character
    // 684.
    r += QString(10, QLatin1Char(' ')) + left(document, 14);
    return r;
}

// A detail record of 677 characters: product code, description, quantity,
// the unit, and zero amounts or blanks in the other fields.
QString detailRecord(const QString &code, const QString &description, const QString &quantity) {
    const QString zero4 = QStringLiteral("0.0000");
    const QString zero2 = QStringLiteral("0.00");
    QString r = left(code, 15) + left(description, 70) + right(quantity, 20);
    r += right(zero4, 20) + right(zero2, 10) + right(zero2, 10) + right(zero2, 10) + left(QString(), 2);
    r += right(zero2, 10) + left(QStringLiteral("UNI"), 20);
    // i counts fields only: 42 to 52 gives eleven amount fields of 20 characters.
    for (int i = 42; i <= 52; ++i)
        r += right(zero4, 20);
    r += left(QString(), 20) + left(QString(), 20) + right(zero4, 20) + left(QString(), 20);
    r += left(QString(), 10) + left(QString(), 10);
    // Fields 59 to 65: seven more amount fields, ending the record at 647 characters before the
    // last 30.
    for (int i = 59; i <= 65; ++i)
        r += right(zero4, 20);
    r += left(QString(), 2) + left(QString(), 5) + left(QString(), 3) + right(QString(), 20);
    return r;
}

QString totalsRecord() {
    // The totals record is 90 characters: the 10-character marker and four zero amounts of 20.
    QString r = QStringLiteral("TOTAIS$$$$");
    for (int i = 0; i < 4; ++i)
        r += right(QStringLiteral("0"), 20);
    return r;
}

struct Line {
    QString code;
    QString description;
    QString quantity;
};

// The message goes from the client to the entity. Records are joined by CRLF, and no CRLF follows
// the totals. With two lines it is 697 + 2 + 2 × (677 + 2) + 90 = 2147 characters.
QString messageContent(const QString &type, const QString &document, const QString &date, const QList<Line> &lines) {
    QString content = headerRecord(kCliente, kEntidade, date, type, document, QStringLiteral("CLI001"),
                                   QStringLiteral("Entidade de Demonstração")) +
                      kCRLF;
    for (const Line &line : lines)
        content += detailRecord(line.code, line.description, line.quantity) + kCRLF;
    return content + totalsRecord();
}

// Success needs the open, a complete write of the converted bytes and the commit; any one failing
// gives false.
bool writeAnsiFile(const QString &path, const QString &text) {
    fs::SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ansi::fromUnicode(text);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// A folder as stored in an equivalence: absolute, with its closing separator.
QString folderText(const QString &path) { return QDir::cleanPath(path) + QLatin1Char('/'); }

} // namespace

QString dataFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/zpontivo"));
}

QString defaultDatabase() { return dataFolder() + QStringLiteral("/brelvix.db"); }

void noteLoginServer(const QString &server) {
    if (!server.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        return;
    // Only the default database gets the demonstration: its folders and order
    // files live in the data folder, which no other database may write into.
    const QString path = server.mid(7);
    // A path that already exists is a database in use, not a new one, so it is never noted.
    if (path.trimmed().isEmpty() || QFileInfo::exists(path))
        return;
    // Paths are compared as absolute paths, so a relative spelling of the default database still
    // matches.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(defaultDatabase()).absoluteFilePath())
        s_newServer = server;
}

// The noted server counts only while it is still the current server.
bool pending() { return !s_newServer.isEmpty() && s_newServer == MainMod::strSQL_Servidor; }

void reset() { s_newServer.clear(); }

QString newDemonstrationPassPhrase() {
    // The alphabet leaves out I, O, l, 0 and 1. sizeof minus one drops the closing NUL, so bounded
    // picks among 57 characters, 17 times.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString phrase;
    for (int i = 0; i < 17; ++i)
        phrase += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return phrase;
}

bool seed(db::Connection &conn, const QString &folder) {
    // Cleared first, so pending() is false after any call, whether seeding succeeds or fails.
    s_newServer.clear();
    const QString base = folder.isEmpty() ? dataFolder() : folder;
    const QString clientes = folderText(base + QStringLiteral("/demo/clientes"));
    const QString fornecedores = folderText(base + QStringLiteral("/demo/fornecedores"));
    // mkpath creates the missing parents too, and also succeeds when the folder already exists.
    if (!QDir().mkpath(clientes) || !QDir().mkpath(fornecedores))
        return false;

    // The demonstration needs a pass phrase; a phrase already in force is kept.
    if (messagePassPhrase().isEmpty() && !setMessagePassPhrase(newDemonstrationPassPhrase()))
        return false;
    // The phrase is checked after setting too, so a kept phrase that is not valid also stops the
    // seeding.
    if (!isValidMessagePassPhrase(messagePassPhrase()))
        return false;

    const QDate today = QDate::currentDate();
    const QString isoToday = today.toString(QStringLiteral("yyyy-MM-dd"));
    struct Message {
        QString type;
        QString document;
        QString receivedFile;
        QList<Line> lines;
    };
    const QList<Message> messages = {
        {QStringLiteral("0001"),
         QStringLiteral("DEMO-0001"),
         QString(),
         {{QStringLiteral("ART0001"), QStringLiteral("Parafuso 6 mm"), QStringLiteral("12.0000")},
          {QStringLiteral("ART0002"), QStringLiteral("Porca 6 mm"), QStringLiteral("24.0000")}}},
        {QStringLiteral("0003"),
         QStringLiteral("DEMO-0002"),
         QString(),
         {{QStringLiteral("ART0003"), QStringLiteral("Anilha 6 mm"), QStringLiteral("50.0000")}}},
        {QStringLiteral("0007"),
         QStringLiteral("DEMO-0003"),
         QStringLiteral("DEMO0003.TXT"),
         {{QStringLiteral("ART0004"), QStringLiteral("Bucha 8 mm"), QStringLiteral("5.0000")}}},
    };

    // Every insert and the settings change share one transaction. commit is reached only when
    // every statement has succeeded.
    try {
        db::Transaction transaction(conn);
        conn.execute(QStringLiteral("insert into ClientesBVX (Codigo, Contribuinte, Descricao) values (?, ?, ?)"),
                     {kEntidade, kContribuinte, QStringLiteral("Entidade de Demonstração")});
        conn.execute(QStringLiteral("insert into EquivalenciasClientes (CodigoBVXAutorizado, CodigoBVX, NomeBVX, "
                                    "CodigoExterno, Directorio, NomeFicheiro, NomeFicheiro_Extensao, "
                                    "NomeFicheiro_DataHora, CodigoDestino, Activo) "
                                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {kEntidade, kCliente, QStringLiteral("Cliente de Demonstração"), QStringLiteral("CLI001"),
                      clientes, QStringLiteral("ENCOMENDA"), QStringLiteral("TXT"), QStringLiteral("S"),
                      QStringLiteral("DEMO"), QStringLiteral("S")});
        conn.execute(QStringLiteral("insert into EquivalenciasFornecedores (CodigoBVXAutorizado, CodigoBVX, NomeBVX, "
                                    "CodigoExterno, Directorio, NomeFicheiro, NomeFicheiro_Extensao, "
                                    "ValidarConteudo, Activo) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {kEntidade, kFornecedor, QStringLiteral("Fornecedor de Demonstração"), QStringLiteral("FOR001"),
                      fornecedores, QStringLiteral("PEDIDO*"), QStringLiteral("TXT"), QStringLiteral("N"),
                      QStringLiteral("S")});
        // Each message is stored with Processada 'N' and today's date. Its content is encrypted
        // with Tessun::Encrypt_Novo. Only the third message carries a received file name.
        for (const Message &m : messages) {
            const QString content = messageContent(m.type, m.document, isoToday, m.lines);
            conn.execute(
                QStringLiteral("insert into FicheirosRecebe (Emissor, Receptor, Tipo, Processada, "
                               "RecebidaData, RecebidaNomeFicheiro, NumDocumento, Conteudo) "
                               "values (?, ?, ?, 'N', ?, ?, ?, ?)"),
                {kCliente, kEntidade, m.type, isoToday, m.receivedFile, m.document, Tessun::Encrypt_Novo(content)});
        }
        // Only the lowest NumRegisto row of ParamGeral is used. With no row, one is created with
        // the client folder for receiving, the supplier folder for sending, and a TempoEnvio of 5.
        // An existing row keeps its folders and only gets automatic start.
        const QVariant settings = conn.scalar(QStringLiteral("select NumRegisto from ParamGeral order by NumRegisto"));
        if (settings.isNull())
            conn.execute(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio, "
                                        "TempoEnvio, ArranqueAutomatico) values (?, ?, 5, 'S')"),
                         {clientes, fornecedores});
        else
            conn.execute(QStringLiteral("update ParamGeral set ArranqueAutomatico = 'S' where NumRegisto = ?"),
                         {settings});
        transaction.commit();
    } catch (const Error &e) {
        // The failure is logged and seed returns false, so no order file is written.
        log::ignored(zpShell, QStringLiteral("Demonstration"), e);
        return false;
    }

    // One supplier order file: order number DEMO0001, two product lines.
    const QString order = QStringLiteral("ORIGEM:F000FOR001,DEMO0001,") + kCRLF + QStringLiteral("DESTINO:\\K1") +
                          kCRLF + QStringLiteral("DATA:") + today.toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral(",0900") + kCRLF + QStringLiteral("ASSUNTO:ENCOM,T") + kCRLF +
                          QStringLiteral("ART0101,0010") + kCRLF + QStringLiteral("ART0102,0003") + kCRLF +
                          QStringLiteral("$.$") + kCRLF;
    // The file is written after the commit. If writing fails, seed returns false but the inserted
    // rows stay. The order file's date uses yyyyMMdd, while the stored messages use yyyy-MM-dd.
    return writeAnsiFile(fornecedores + QStringLiteral("PEDIDO0001.TXT"), order);
}

} // namespace zp::shell::demo
