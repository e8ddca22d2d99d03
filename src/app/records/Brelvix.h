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

#include <QString>
#include <QVariant>
#include <array>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp {

class Brelvix {
public:
    // The one shared instance, created on first use.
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

    Brelvix(const Brelvix &) = delete;
    Brelvix &operator=(const Brelvix &) = delete;

private:
    Brelvix() = default;

    QString Conteudo_Encomenda_str(QString &strEmissor, QString &strReceptor, QString &strNumeroDoc,
                                   db::Connection &ConnDB);
    QString Conteudo_Resposta_str(QString &strEmissor, QString &strReceptor, const QString &strTexto);
    QString Linha_Detalhe_str();

    // The texts of one detail record (fields 32..69), filled by the order
    // builder and emptied by Linha_Detalhe_str after each record.
    std::array<QString, 38> m_detalhe;
};

} // namespace zp
