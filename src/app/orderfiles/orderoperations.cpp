#include "app/orderfiles/orderoperations.h"

#include "app/controller/controllerclock.h"
#include "app/orderfiles/orderfile.h"
#include "app/orderfiles/orderfolder.h"
#include "app/records/Brelvix.h"
#include "common/text/messagecipher.h"
#include "common/text/strings.h"
#include "platform/db/connection.h"
#include "platform/error.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zp {

namespace {

// The client equivalence columns a client file is made from.
struct ClientEquivalence {
    QString codigoDestino;
    QString nomeBvx;
    QString codigoExterno;
    QString directorio;
    QString nomeFicheiro;
    QString nomeFicheiroDataHora;
    QString extensao;
};

// Reads the active client equivalence of the entity and sender; false when
// there is none or one of its columns is null.
bool readClientEquivalence(db::Connection &conn, const QString &entity, const QString &sender,
                           ClientEquivalence &out) {
    const QString sql = QStringLiteral("select CodigoDestino, NomeBVX, CodigoExterno, Directorio, NomeFicheiro, "
                                       "NomeFicheiro_DataHora, NomeFicheiro_Extensao from EquivalenciasClientes")
                        + conn.dialect().noLock()
                        + QStringLiteral("where CodigoBVXAutorizado = ? and CodigoBVX = ? and Activo = ?");
    db::Reader row = conn.query(sql, {entity, sender, QStringLiteral("S")});
    if (!row.next())
        return false;
    for (int i = 0; i < 7; ++i)
        if (row.value(i).isNull())
            return false;
    out.codigoDestino = row.value(0).toString();
    out.nomeBvx = row.value(1).toString();
    out.codigoExterno = row.value(2).toString();
    out.directorio = row.value(3).toString();
    out.nomeFicheiro = row.value(4).toString();
    out.nomeFicheiroDataHora = row.value(5).toString();
    out.extensao = row.value(6).toString();
    return true;
}

// The stored hex text form: pairs of hex digits and nothing else (blanks
// around it aside). The cipher reads any other character as a zero digit,
// which the frame check cannot see when it falls after the length.
bool isHexText(const QString &stored) {
    const QString hex = text::trimBlanks(stored);
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return false;
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

QString localeDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QStringLiteral(".") : point;
}

} // namespace

QString attentionLogLine(const QString &description) {
    return QStringLiteral("<< ATENÇÃO >> (") + description + u')';
}

OrderFileOperations::OrderFileOperations(OpenConnection open, ControllerClock &clock, Log log,
                                         const QString &decimalPoint)
    : m_open(std::move(open)), m_clock(clock), m_log(std::move(log)),
      m_decimalPoint(decimalPoint.isEmpty() ? localeDecimalPoint() : decimalPoint) {}

QString OrderFileOperations::Grava_Ficheiro_Cliente_str(const QString &strEntidade, const QString &strEmissor,
                                                        QString strRecebidaData, const QString &strConteudo) {
    return convert(nullptr, strEntidade, strEmissor, strRecebidaData, strConteudo, nullptr, nullptr);
}

QString OrderFileOperations::writeClientFile(db::Connection &conn, const QString &strEntidade,
                                             const QString &strEmissor, const QString &strRecebidaData,
                                             const QString &strConteudo, orderfiles::FileBatch &batch,
                                             int *index) {
    return convert(&conn, strEntidade, strEmissor, strRecebidaData, strConteudo, &batch, index);
}

QString OrderFileOperations::convert(db::Connection *given, const QString &strEntidade, const QString &strEmissor,
                                     const QString &strRecebidaData, const QString &strConteudo,
                                     orderfiles::FileBatch *batch, int *index) {
    try {
        ClientEquivalence eq;
        if (given) {
            if (!readClientEquivalence(*given, strEntidade, strEmissor, eq))
                return QString();
        } else {
            db::Connection conn;
            if (!m_open(conn))
                return QString();
            if (!readClientEquivalence(conn, strEntidade, strEmissor, eq))
                return QString();
        }

        if (!isHexText(strConteudo))
            return QString();
        QString conteudo = strConteudo;
        bool frameOk = false;
        const QString plain = Tessun::Decrypt_Novo(conteudo, &frameOk);
        if (!frameOk)
            return QString();

        QStringList pieces;
        Tessun::StripString(plain, QStringLiteral("\r\n"), pieces);

        orderfiles::ClientOrderFile file;
        file.externalCode = orderfiles::clientExternalCode(eq.codigoExterno);
        file.destinationCode = eq.codigoDestino;
        file.documentNumber = Brelvix::instance().Campo_var(plain, 5).toString();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString &record = pieces.at(i);
            if (record.startsWith(QLatin1String("TOTAIS$$$$")))
                continue;
            file.lines.append(orderfiles::clientProductLine(record, m_decimalPoint));
        }
        if (file.lines.isEmpty())
            return QString();
        // A folder that is not there cannot take the file.
        if (!QFileInfo(orderfiles::folderOf(eq.directorio)).isDir())
            return QString();

        // Only a message that can give a file waits for the stamp's second: a
        // backlog that cannot be deciphered, or whose folder is missing, never
        // holds the program a second per message.
        QDateTime stamp;
        const bool stamped = eq.nomeFicheiroDataHora == QLatin1String("S");
        if (stamped) {
            // Two stamped files of one equivalence never share a second.
            m_clock.waitForNextSecond();
            stamp = m_clock.now();
        }
        const QString fileName = orderfiles::clientFileName(eq.nomeFicheiro, stamped, stamp, eq.extensao);
        file.time = m_clock.now().toString(QStringLiteral("HHmm"));
        file.date = orderfiles::clientFileDate(strRecebidaData, m_clock.now().date());

        const QString path = orderfiles::pathInFolder(eq.directorio, fileName);
        if (path.isEmpty())
            return QString();
        const QByteArray bytes = orderfiles::writeClientOrderFile(file);
        if (batch) {
            const int added = batch->add(path, bytes);
            if (added < 0)
                return QString();
            if (index)
                *index = added;
        } else if (!orderfiles::writeFileDurably(path, bytes)) {
            return QString();
        }
        return orderfiles::clientFileLogLine(eq.nomeBvx, fileName);
    } catch (const std::exception &) {
        return QString();
    }
}

QString OrderFileOperations::Importa_Encomenda_Fornecedor_str(
    const QString &strEntidade, const QString &strContribuinte, const QString &strCodigoBVX,
    const QString &strCodigoExterno, const QString &strNomeBVX, const QString &strDirectorio,
    const QString &strFicheiro, const QString &strValidarConteudo) {
    QString result;
    db::Connection conn;
    try {
        const QString path = orderfiles::pathInFolder(strDirectorio, strFicheiro);
        if (path.isEmpty())
            return QString();
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            throw Error(errors::FileNotFound, input.errorString());
        const QByteArray bytes = input.readAll();
        if (input.error() != QFileDevice::NoError)
            throw Error(errors::PermissionDenied, input.errorString());
        input.close();

        const QStringList pieces = orderfiles::splitSupplierFile(bytes);
        if (pieces.size() < 2)
            return QString();   // no line break: not a whole order yet
        if (!m_open(conn))
            return QString();
        if (strValidarConteudo == QLatin1String("S")
            && !orderfiles::supplierIdentificationMatches(pieces.at(0), strCodigoExterno))
            return QString();
        if (pieces.size() < 3)
            throw Error(errors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));

        const QString date = orderfiles::supplierOrderDate(pieces.at(2), m_clock.now().date());
        const QString number = orderfiles::supplierOrderNumber(pieces.at(0));
        const orderfiles::SupplierLines lines = orderfiles::readSupplierLines(pieces);
        if (!lines.complete)
            return QString();   // no closing line: nothing staged, the file stays
        // A file that cannot be deleted once sent would be sent again at every
        // cycle: it is not sent at all while its folder refuses the deletion.
        if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) != 0)
            throw Error(errors::PermissionDenied, QString::fromLocal8Bit(std::strerror(errno)));

        conn.beginTransaction();
        const QString insert = QStringLiteral(
            "insert into Encomendas_Fornecedores (Processada, Emissor, Receptor, Receptor_CodigoExterno, "
            "Receptor_Nome, Numero, Data, Produto_Codigo, Produto_Descricao, Produto_Quantidade) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const orderfiles::SupplierProductLine &line : lines.products)
            conn.execute(insert, {QStringLiteral("N"), strEntidade, strCodigoBVX, strCodigoExterno, strNomeBVX,
                                  number, date, line.code, QString(""), line.quantity});

        QString emissor = strEntidade;
        QString receptor = strCodigoBVX;
        QString numero = number;
        const bool written = Brelvix::instance().Gera_Ficheiro_bln(conn, QStringLiteral("0001"), QString(""),
                                                                   emissor, strContribuinte, receptor,
                                                                   QStringLiteral("F"), numero);
        conn.commit();
        result = QStringLiteral("OK");
        // Logged once committed, so the log never reports an order that a
        // failed commit took back.
        m_log(written ? orderfiles::supplierSentLogLine(strNomeBVX, strFicheiro)
                      : orderfiles::supplierNotSentLogLine(strNomeBVX));
        QFile done(path);
        if (!done.remove())
            throw Error(errors::PermissionDenied, done.errorString());
    } catch (const Error &e) {
        try {
            conn.rollback();
        } catch (...) {
        }
        m_log(attentionLogLine(e.description()));
    } catch (const std::exception &e) {
        try {
            conn.rollback();
        } catch (...) {
        }
        m_log(attentionLogLine(QString::fromLocal8Bit(e.what())));
    }
    return result;
}

} // namespace zp
