#pragma once
// The two order-file operations of the file controller: a received message
// written as a client order file, and a supplier order file sent as a "0001"
// order message. Each opens a connection of its own.
//
// Invariants a change must keep:
// - a client file appears whole or not at all (hidden temporary name, synced,
//   renamed into place) and only inside the equivalence's folder;
// - a content that fails the cipher's frame check writes nothing;
// - a supplier file is deleted only after its staged lines, their marking and
//   the order message have been committed together.

#include "app/orderfiles/openconnection.h"
#include "app/orderfiles/orderfolder.h"

#include <QString>
#include <functional>

namespace zp {

class ControllerClock;

class OrderFileOperations {
public:
    using Log = std::function<void(const QString &line)>;

    // log receives the supplier import's lines (RegistaNoLVW). decimalPoint
    // is the system's decimal separator, used for client file quantities
    // (empty: the locale's).
    OrderFileOperations(OpenConnection open, ControllerClock &clock, Log log,
                        const QString &decimalPoint = QString());

    // Writes the received message (Conteudo as stored, enciphered) as an
    // order file for the active client equivalence of the entity and sender.
    // Returns the log line, or "" when nothing was written (no connection,
    // no active equivalence, a null in it, a content that cannot be
    // deciphered, no product line, a name or folder that cannot take the
    // file). Writes nothing to the database; never throws.
    QString Grava_Ficheiro_Cliente_str(const QString &strEntidade, const QString &strEmissor,
                                       QString strRecebidaData, const QString &strConteudo);

    // The same conversion inside a controller cycle: on the cycle's open
    // connection, the file added to a batch of files that the caller commits
    // (orderfiles::FileBatch) before marking the message; *index receives
    // its index in the batch. Returns the log line, "" when nothing was
    // added.
    QString writeClientFile(db::Connection &conn, const QString &strEntidade, const QString &strEmissor,
                            const QString &strRecebidaData, const QString &strConteudo,
                            orderfiles::FileBatch &batch, int *index);

    // Stages the lines of the supplier file strFicheiro of strDirectorio in
    // Encomendas_Fornecedores and sends them as one "0001" order, in one
    // transaction, then deletes the file. Returns "OK" once a complete file
    // became an order (sent or not), "" otherwise; logs its own lines.
    // Never throws.
    QString Importa_Encomenda_Fornecedor_str(const QString &strEntidade, const QString &strContribuinte,
                                             const QString &strCodigoBVX, const QString &strCodigoExterno,
                                             const QString &strNomeBVX, const QString &strDirectorio,
                                             const QString &strFicheiro, const QString &strValidarConteudo);

private:
    QString convert(db::Connection *conn, const QString &strEntidade, const QString &strEmissor,
                    const QString &strRecebidaData, const QString &strConteudo, orderfiles::FileBatch *batch,
                    int *index);

    OpenConnection m_open;
    ControllerClock &m_clock;
    Log m_log;
    QString m_decimalPoint;
};

// "<< ATENÇÃO >> (" + description + ")"
QString attentionLogLine(const QString &description);

} // namespace zp
