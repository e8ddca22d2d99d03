#pragma once
// Brelvix: reads and writes the fixed-width records of a network message
// content, and appends outgoing messages ("0001" orders, "9012" replies)
// enciphered to FicheirosEnviar.
//
// Invariants a change must keep (the network's other programs read these):
// - records are separated by CR LF; CR LF follows the header and every detail
//   record, nothing follows the totals record;
// - header record 697 characters, detail record 677, totals record 90
//   ("TOTAIS$$$$" and four amounts of 20);
// - a "9012" reply is one record: sender (10), "0000" (10), "9012", the date
//   "yyyy-mm-dd" (10) and the reply's text, whole.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp {

class Brelvix {
public:
    // This thread's instance, created on first use.
    static Brelvix &instance();

    // One field of a record by its number (0..93). Fields 0..31 are cut from
    // the text as given (a whole content or its header record); fields 32..93
    // from the first record of the text, trimmed, a totals record when it
    // starts with "TOTAIS$$$$", else a detail record. The value is a QString
    // (text, date "dd-mm-yyyy", raw fields), a double (field 14) or a
    // zp::Currency (amount fields); "" for a field outside 0..93 or of the
    // other record kind. intLinha is not used.
    QVariant Campo_var(const QString &strConteudo, int strNomeCampo, int intLinha = 0) const;

    // One field of exactly intTamanhoCampo characters: "E" left (trimmed,
    // CR/LF as blanks, cut to the width), "D" right (never cut: a longer text
    // throws zp::Error errors::InvalidProcedureCall), any other letter "".
    // Writes back: the letter upper-cased, a null value as "", and under "E"
    // the cleaned and cut text.
    QString Formata_Campos(QVariant &varConteudo, qint16 &intTamanhoCampo, QString &strAlinhamneto_D_E) const;

    // Builds the content of a "0001" order (from the lines staged "N" in
    // Encomendas_Fornecedores, which it flags "S") or of a "9012" reply
    // (strTexto, addressed to "0000"), enciphers it and appends one row to
    // FicheirosEnviar, all on ConnDB and inside whatever transaction the
    // caller has open there. True when a row was appended; false, writing
    // nothing, for any other type, no staged line, a blank sender, receiver
    // or type, or a receiver equal to the sender. Written back: strReceptor
    // "0000" after a "9012"; the cleaned sender, receiver and document number
    // after an order that found lines; the cleaned sender after a "9012".
    // Database, cipher and formatting errors throw (zp::Error).
    bool Gera_Ficheiro_bln(db::Connection &ConnDB, const QString &strTipoTrans, const QString &strTexto,
                           QString &strEmissor, const QString &strEmissor_Contribuinte, QString &strReceptor,
                           const QString &strCliFor, QString &strNumeroDoc);

    // One product line of an order, as it is staged.
    struct OrderLine {
        QString code;
        QString description;
        QString quantity;
    };

    // A "0001" order made from its lines before they are staged: the content
    // Gera_Ficheiro_bln would build from the same lines staged (their header
    // values as the staged rows hold them), enciphered.
    struct PreparedOrder {
        bool written = false;                                // false: Gera_Ficheiro_bln would write nothing for them
        QString emissor, receptor, numero;                   // as Gera_Ficheiro_bln writes them back
        QString stagedEmissor, stagedReceptor, stagedNumero; // as given, for finding the staged lines
        QByteArray stored;                                   // the enciphered hex text, one byte per digit
        qsizetype lines = 0;
    };

    // Builds and enciphers the order; tick is called often while it works
    // (the caller lets window events run there, never inside a transaction).
    // Cipher and formatting errors throw (zp::Error).
    PreparedOrder prepareOrder(const QString &strEmissor, const QString &strReceptor, const QString &strNumeroDoc,
                               const QString &data, const QString &codigoExterno, const QString &nome,
                               const QList<OrderLine> &lines, const std::function<void()> &tick = {});

    // Whether the staged columns an order is built from read back as they
    // were written (text columns), so that a prepared order equals the one
    // built from the staged rows.
    static bool stagedColumnsKeepText(db::Connection &conn);

    // Inside the caller's transaction, once the prepared order's lines are
    // staged: when the lines staged "N" for its sender, receiver and number
    // are exactly `order.lines` rows, flags them "S" and appends the order to
    // FicheirosEnviar as Gera_Ficheiro_bln does, true. False, writing
    // nothing, when other lines are staged there too or the order is not
    // `written` (the caller builds from the staged rows then). A line
    // changed meanwhile throws as there. order.stored is released.
    bool storePreparedOrder(db::Connection &ConnDB, PreparedOrder &order, const QString &strEmissor_Contribuinte);

    Brelvix(const Brelvix &) = delete;
    Brelvix &operator=(const Brelvix &) = delete;

private:
    Brelvix() = default;

    QString Conteudo_Encomenda_str(QString &strEmissor, QString &strReceptor, QString &strNumeroDoc,
                                   db::Connection &ConnDB);
    QString Conteudo_Resposta_str(QString &strEmissor, QString &strReceptor, const QString &strTexto);
    QString Linha_Detalhe_str();
    // The pieces of an order's content, shared by both ways of building it.
    QString orderHeader(QString &strEmissor, QString &strReceptor, QString &strNumeroDoc, const QVariant &data,
                        const QVariant &codigoExterno, const QVariant &nome);
    QString orderDetail(const QVariant &codigo, const QVariant &descricao, const QVariant &quantidade);
    QString orderTotals();
    // The FicheirosEnviar row of an outgoing message.
    void appendToSend(db::Connection &ConnDB, const QString &strTipoTrans, const QString &strEmissor,
                      const QString &strEmissor_Contribuinte, const QString &strReceptor, const QString &strNumeroDoc,
                      QString conteudo, QByteArray conteudoHex);

    // The texts of one detail record (fields 32..69), filled by the order
    // builder and emptied by Linha_Detalhe_str after each record.
    std::array<QString, 38> m_detalhe;
};

} // namespace zp
