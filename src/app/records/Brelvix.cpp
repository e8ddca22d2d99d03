/*
 * Builds fixed-width text records for outgoing documents, reads fields back out of such text, and
 * queues the enciphered result as a row of FicheirosEnviar. Gera_Ficheiro_bln chooses a builder by
 * transaction type: "0001" orders from the staged rows of Encomendas_Fornecedores, "9012" replies.
 * It checks the parties, enciphers the text and hands it to appendToSend. Order text is a header
 * record, one detail record per staged line, then a totals record. Each detail is staged in the
 * per-thread scratch m_detalhe by orderDetail and written and cleared by Linha_Detalhe_str.
 * prepareOrder and storePreparedOrder split an order into a step that builds and enciphers from
 * lines in memory without the database, and a later step that checks and marks the staged rows
 * before queueing the stored bytes.
 */
#include "app/records/Brelvix.h"

#include "app/records/fields.h"
#include "common/text/currency.h"
#include "common/text/dates.h"
#include "common/text/messagecipher.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/ansi.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaType>
#include <utility>
#include <vector>

namespace zp {

namespace {

// Record separator: Campo_var splits on it, and every header and detail record ends with it; the
// totals record, written last, does not.
const QString CrLf = QStringLiteral("\r\n");

// The text form of a field value: texts as they stand, numbers in their plain
// decimal form (whole numbers without decimals, "." before any decimals).
QString valueText(const QVariant &value) {
    // Invalid and null values both give "", so Formata_Campos pads a blank field instead of
    // failing.
    if (!value.isValid() || value.isNull())
        return QString();
    // Currency is a user type, so it is matched by meta type before the switch on built-in ids.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().toText();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Up to 15 significant digits, trailing zeros dropped: 2.5 gives "2.5" and 3.0 gives "3".
        return QString::number(d, 'g', 15);
    }
    // A fixed pattern, not the locale's, so a date always takes ten characters.
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return value.toString();
    }
}

// Converts a slice cut from a record into a value of the field's kind; every kind but Raw is
// trimmed of blanks first.
QVariant readField(const QString &characters, records::FieldKind kind) {
    switch (kind) {
    case records::FieldKind::Text: return text::trimBlanks(characters);
    case records::FieldKind::Date: return Tessun::GData(text::trimBlanks(characters));
    case records::FieldKind::Number: return text::readNumber(text::trimBlanks(characters));
    case records::FieldKind::Amount:
        return QVariant::fromValue(
            MainMod::Texto_Para_Valor_cur(text::trimBlanks(characters), QStringLiteral(","), QStringLiteral(".")));
    case records::FieldKind::Raw: return characters;
    }
    // Reached only for a kind outside the listed cases.
    return QString();
}

// A field written through Formata_Campos from a value the caller keeps.
QString field(const Brelvix &b, const QVariant &value, qint16 width, const char *alignment) {
    // Copies into locals because Formata_Campos takes non-const references and rewrites them; the
    // caller's value is left as it was.
    QVariant v = value;
    QString a = QString::fromLatin1(alignment);
    return b.Formata_Campos(v, width, a);
}

// Same, writing the cleaned value back into the caller's text.
QString fieldBack(const Brelvix &b, QString &value, qint16 width, const char *alignment) {
    QVariant v = value;
    QString a = QString::fromLatin1(alignment);
    const QString out = b.Formata_Campos(v, width, a);
    // With "E" the variant now holds the trimmed, cut text; with "D" it holds the value unchanged.
    // So "  ABC " at width 10 "E" writes "ABC" plus seven blanks and leaves the caller holding
    // "ABC".
    value = v.toString();
    return out;
}

// A zero amount, or a staged quantity, as the order builder writes it.
QString amountText(Currency value, int decimals) {
    // The FDNum text is trimmed of blanks, so right-aligning it in a "D" field is not disturbed by
    // padding FDNum may add.
    return text::trimBlanks(Tessun::FDNum(value, decimals, 0, 0, QStringLiteral(","), QStringLiteral(".")));
}

// The default date from Gerex, formatted by PData; used as the reply's date and as
// FicheirosEnviar.Data.
QString today() { return Tessun::PData(Gerex::Data_Defeito_edat()); }

// A null column value throws InvalidUseOfNull, which aborts the whole order rather than writing a
// blank code, description or quantity.
QString requiredText(const QVariant &value) {
    if (value.isNull())
        throw Error(errors::InvalidUseOfNull);
    return value.toString();
}

// A text bound as a value: never NULL, "" at least.
QVariant nonNull(const QString &value) { return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value); }

// Four placeholders, bound in this order: Processada, Emissor, Receptor, Numero.
QString stagedLinesQuery(const db::Dialect &d) {
    return QStringLiteral("SELECT NumRegisto, Data, Receptor_CodigoExterno, Receptor_Nome, Produto_Codigo, "
                          "Produto_Descricao, Produto_Quantidade FROM Encomendas_Fornecedores WHERE ") +
           d.textEquals(QStringLiteral("Processada")) + QStringLiteral(" AND ") +
           d.textEquals(QStringLiteral("Emissor")) + QStringLiteral(" AND ") +
           d.textEquals(QStringLiteral("Receptor")) + QStringLiteral(" AND ") + d.textEquals(QStringLiteral("Numero"));
}

// Whether a column of the network's table holds dates as a date type (bound
// as a date then, so the server's language cannot misread it).
bool isDateColumn(db::Connection &conn, const QString &table, const QString &column) {
    // A column whose type cannot be found is treated as text.
    const std::optional<db::ColumnType> type = db::columnType(conn, table, column);
    if (!type)
        return false;
    static const QStringList dateTypes = {QStringLiteral("date"), QStringLiteral("datetime"),
                                          QStringLiteral("datetime2"), QStringLiteral("smalldatetime"),
                                          QStringLiteral("datetimeoffset")};
    return dateTypes.contains(type->name);
}

} // namespace

Brelvix &Brelvix::instance() {
    // One a thread: the record fields are filled in it as scratch.
    static thread_local Brelvix shared;
    return shared;
}

// intLinha is ignored, and numbers outside FirstHeaderField..LastTotalsField give "". Positions in
// fieldPlaces are 1-based, hence start - 1.
QVariant Brelvix::Campo_var(const QString &strConteudo, int strNomeCampo, int intLinha) const {
    Q_UNUSED(intLinha);
    using namespace records;
    if (strNomeCampo < FirstHeaderField || strNomeCampo > LastTotalsField)
        return QString();
    const FieldPlace &place = fieldPlaces[std::size_t(strNomeCampo)];

    // Header fields are cut straight from the whole content, since the header is its first record;
    // a slice past the end comes back short or empty.
    if (strNomeCampo <= LastHeaderField)
        return readField(strConteudo.mid(place.start - 1, place.length), place.kind);

    // The first record, trimmed: positions count from its first non-blank.
    const QString record = text::trimBlanks(strConteudo.section(CrLf, 0, 0));
    const bool totals = record.startsWith(QLatin1String(TotalsMarker));
    // A totals field is read only from a record that starts with TotalsMarker, and a detail field
    // only from one that does not; a mismatch gives "" instead of a slice of the wrong record.
    if (totals != (strNomeCampo >= FirstTotalsField))
        return QString();
    return readField(record.mid(place.start - 1, place.length), place.kind);
}

// The alignment is uppercased and written back, and a null or invalid value is replaced by "" in
// the caller's variant. "E" cuts to the width, e.g. "Lisboa Centro" at 6 gives "Lisboa". "D" never
// cuts: a value longer than the width throws. Any other alignment gives "".
QString Brelvix::Formata_Campos(QVariant &varConteudo, qint16 &intTamanhoCampo, QString &strAlinhamneto_D_E) const {
    strAlinhamneto_D_E = text::upperPerChar(strAlinhamneto_D_E);
    if (!varConteudo.isValid() || varConteudo.isNull())
        varConteudo = QString();
    const int width = intTamanhoCampo;

    if (strAlinhamneto_D_E == QLatin1String("E")) {
        if (width < 0)
            throw Error(errors::InvalidProcedureCall);
        QString cleaned = Gerex::Tira_Enter_Texto_str(text::trimBlanks(valueText(varConteudo)));
        // Cutting happens after trimming, so only real characters count toward the width.
        if (text::trimBlanks(cleaned).size() > width)
            cleaned = text::trimBlanks(cleaned).left(width);
        varConteudo = cleaned;
        // The result is always exactly width characters, since the kept text never exceeds it; the
        // cut text is what goes back to the caller.
        return text::trimBlanks(cleaned).leftJustified(width, QLatin1Char(' '));
    }
    if (strAlinhamneto_D_E == QLatin1String("D")) {
        const QString trimmed = text::trimBlanks(valueText(varConteudo));
        // "12,5000" at width 20 gives thirteen blanks then the number; 21 characters at width 20
        // throws InvalidProcedureCall.
        if (width < 0 || trimmed.size() > width)
            throw Error(errors::InvalidProcedureCall);
        return trimmed.rightJustified(width, QLatin1Char(' '));
    }
    return QString();
}

} // namespace zp

namespace zp {

// Writes the detail fields from m_detalhe in layout order, indexed by field number less
// FirstDetailField; the widths add to 677 characters. A "D" value longer than its slot throws
// here, part way through the line.
QString Brelvix::Linha_Detalhe_str() {
    // Field widths and alignments in record order; field 58 lies before 57.
    struct Slot {
        int field;
        qint16 width;
        const char *alignment;
    };
    static constexpr Slot layout[] = {
        {32, 15, "E"}, {33, 70, "E"}, {34, 20, "D"}, {35, 20, "D"}, {36, 10, "D"}, {37, 10, "D"}, {38, 10, "D"},
        {39, 2, "E"},  {40, 10, "D"}, {41, 20, "E"}, {42, 20, "D"}, {43, 20, "D"}, {44, 20, "D"}, {45, 20, "D"},
        {46, 20, "D"}, {47, 20, "D"}, {48, 20, "D"}, {49, 20, "D"}, {50, 20, "D"}, {51, 20, "D"}, {52, 20, "D"},
        {53, 20, "E"}, {54, 20, "E"}, {55, 20, "D"}, {56, 20, "E"}, {58, 10, "E"}, {57, 10, "E"}, {59, 20, "D"},
        {60, 20, "D"}, {61, 20, "D"}, {62, 20, "D"}, {63, 20, "D"}, {64, 20, "D"}, {65, 20, "D"}, {66, 2, "E"},
        {67, 5, "E"},  {68, 3, "E"},  {69, 20, "D"},
    };
    QString line;
    line.reserve(records::DetailLength);
    // Values pass through field(), so the scratch strings themselves are not cleaned or cut by
    // formatting.
    for (const Slot &slot : layout)
        line +=
            field(*this, m_detalhe[std::size_t(slot.field - records::FirstDetailField)], slot.width, slot.alignment);
    // Clearing every slot keeps fields orderDetail does not set (39, 53, 54, 56, 57, 58 and 66 to
    // 69) blank in each line, instead of carrying the previous line's values.
    for (QString &value : m_detalhe)
        value.clear();
    return line;
}

// A blank emitter gives "", which makes Gera_Ficheiro_bln return false. The receiver is forced to
// "0000" and written back to the caller. The record is emitter (10), "0000" (10), "9012" and today
// (10), then strTexto as it stands, unformatted and with no CrLf.
QString Brelvix::Conteudo_Resposta_str(QString &strEmissor, QString &strReceptor, const QString &strTexto) {
    if (text::isBlank(strEmissor))
        return QString();
    strReceptor = QStringLiteral("0000");
    return fieldBack(*this, strEmissor, 10, "E") + field(*this, QStringLiteral("0000"), 10, "E") +
           QStringLiteral("9012") + field(*this, today(), 10, "E") + strTexto;
}

// The fixed widths add to 697 characters before the CrLf. Emitter, receiver and, at the end, the
// document number are cleaned back into the caller's strings. The number appears twice:
// "A123456789XY" is cut to "A123456789" in the 10-wide slot and written whole, padded to 14, in
// the last one.
QString Brelvix::orderHeader(QString &strEmissor, QString &strReceptor, QString &strNumeroDoc, const QVariant &data,
                             const QVariant &codigoExterno, const QVariant &nome) {
    const QString blank;
    QString content;
    content.reserve(records::HeaderLength + 2);
    content += fieldBack(*this, strEmissor, 10, "E");
    content += fieldBack(*this, strReceptor, 10, "E");
    // A date value comes out as yyyy-MM-dd; a text date is taken as it stands, cut to ten
    // characters.
    content += field(*this, data, 10, "E");
    content += QStringLiteral("0001");
    content += field(*this, strNumeroDoc, 10, "E");
    content += field(*this, codigoExterno, 10, "E");
    content += field(*this, nome, 50, "E");
    content += field(*this, blank, 50, "E");
    content += field(*this, blank, 50, "E");
    content += field(*this, blank, 10, "E");
    content += field(*this, blank, 20, "E");
    content += field(*this, blank, 12, "E");
    content += field(*this, blank, 3, "E");
    content += field(*this, blank, 10, "D");
    content += field(*this, blank, 10, "E");
    // An int renders as "0", right-aligned in 20 characters.
    content += field(*this, 0, 20, "D");
    content += field(*this, 0, 20, "D");
    content += field(*this, blank, 1, "E");
    content += field(*this, blank, 30, "E");
    content += field(*this, blank, 100, "E");
    content += field(*this, QStringLiteral("00"), 20, "E");
    content += field(*this, blank, 3, "E");
    content += field(*this, blank, 60, "E");
    content += field(*this, blank, 60, "E");
    content += field(*this, blank, 30, "E");
    content += field(*this, blank, 2, "E");
    content += field(*this, blank, 3, "E");
    content += field(*this, blank, 3, "E");
    content += field(*this, QStringLiteral("F"), 1, "E");
    content += field(*this, QStringLiteral("N"), 1, "E");
    content += field(*this, QStringLiteral("Encomenda ao Fornecedor"), 50, "E");
    content += QString(10, QLatin1Char(' '));
    content += fieldBack(*this, strNumeroDoc, 14, "E");
    content += CrLf;
    return content;
}

// Stages one line's values in m_detalhe and writes the line through Linha_Detalhe_str, which also
// clears the scratch for the next call. The quantity is parsed and rewritten with four decimals;
// the zero texts are built once on first use.
QString Brelvix::orderDetail(const QVariant &codigo, const QVariant &descricao, const QVariant &quantidade) {
    static const QString zero4 = amountText(Currency(0), 4);
    static const QString zero2 = amountText(Currency(0), 2);
    auto at = [this](int fieldNumber) -> QString & {
        return m_detalhe[std::size_t(fieldNumber - records::FirstDetailField)];
    };
    at(32) = requiredText(codigo);
    at(33) = requiredText(descricao);
    at(34) = amountText(
        MainMod::Texto_Para_Valor_cur(requiredText(quantidade), QStringLiteral(","), QStringLiteral(".")), 4);
    at(35) = zero4;
    at(36) = zero2;
    at(37) = zero2;
    at(38) = zero2;
    at(40) = zero2;
    at(41) = QStringLiteral("UNI");
    for (int f = 42; f <= 52; ++f)
        at(f) = zero4;
    at(55) = zero4;
    for (int f = 59; f <= 65; ++f)
        at(f) = zero4;
    return Linha_Detalhe_str() + CrLf;
}

// Ends with the marker and four right-aligned "0" fields of 20, so its length is the marker's plus
// 80, with no CrLf after it.
QString Brelvix::orderTotals() {
    QString content = QLatin1String(records::TotalsMarker);
    for (int i = 0; i < 4; ++i)
        content += field(*this, 0, 20, "D");
    return content;
}

QString Brelvix::Conteudo_Encomenda_str(QString &strEmissor, QString &strReceptor, QString &strNumeroDoc,
                                        db::Connection &ConnDB) {
    // Every staged line is read, and its detail written, before any row is
    // marked: the connection may not allow a second statement while a result
    // is open. Only the row numbers are kept for the marks.
    QString content;
    std::vector<QVariant> staged;
    {
        // nonNull makes a null key compare with "" rather than with NULL, which would match no
        // row.
        db::Reader rows =
            ConnDB.query(stagedLinesQuery(ConnDB.dialect()),
                         {QStringLiteral("N"), nonNull(strEmissor), nonNull(strReceptor), nonNull(strNumeroDoc)});
        while (rows.next()) {
            // The header, from the first staged line.
            if (staged.empty())
                content += orderHeader(strEmissor, strReceptor, strNumeroDoc, rows.value(QStringLiteral("Data")),
                                       rows.value(QStringLiteral("Receptor_CodigoExterno")),
                                       rows.value(QStringLiteral("Receptor_Nome")));
            // Only the row number is kept; every other value has already been written into
            // content.
            staged.push_back(rows.value(QStringLiteral("NumRegisto")));
            content += orderDetail(rows.value(QStringLiteral("Produto_Codigo")),
                                   rows.value(QStringLiteral("Produto_Descricao")),
                                   rows.value(QStringLiteral("Produto_Quantidade")));
        }
        // Closed before the UPDATEs below, so no result set is open while they run.
        rows.close();
    }
    // No staged lines: nothing was marked, and "" makes the caller return false.
    if (staged.empty())
        return QString();

    for (const QVariant &numRegisto : staged) {
        // The row must still be the staged line read above.
        const int changed = ConnDB.execute(
            QStringLiteral("UPDATE Encomendas_Fornecedores SET Processada = ? WHERE NumRegisto = ? AND Processada = ?"),
            {QStringLiteral("S"), numRegisto, QStringLiteral("N")});
        // Zero rows changed means the row is no longer "N" or no longer exists, so the text
        // already built no longer matches the table.
        if (changed == 0)
            throw Error(errors::RowChanged);
    }

    // Totals are added only once every line has been marked.
    content += orderTotals();
    return content;
}

// True only if all six columns read for an order are found and have one of the four text type
// names; a column that cannot be found gives false.
bool Brelvix::stagedColumnsKeepText(db::Connection &conn) {
    static const QStringList textTypes = {QStringLiteral("varchar"), QStringLiteral("nvarchar"), QStringLiteral("text"),
                                          QStringLiteral("ntext")};
    for (const char *column : {"Data", "Receptor_CodigoExterno", "Receptor_Nome", "Produto_Codigo", "Produto_Descricao",
                               "Produto_Quantidade"}) {
        const std::optional<db::ColumnType> type =
            db::columnType(conn, QStringLiteral("Encomendas_Fornecedores"), QLatin1String(column));
        if (!type || !textTypes.contains(type->name))
            return false;
    }
    return true;
}

// Builds and enciphers an order from lines in memory, without the database. stagedEmissor and the
// other staged keys keep the caller's exact texts for matching rows later, while emissor, receptor
// and numero are cleaned by orderHeader. The line count is kept even when it is zero.
Brelvix::PreparedOrder Brelvix::prepareOrder(const QString &strEmissor, const QString &strReceptor,
                                             const QString &strNumeroDoc, const QString &data,
                                             const QString &codigoExterno, const QString &nome,
                                             const QList<OrderLine> &lines, const std::function<void()> &tick) {
    PreparedOrder order;
    order.stagedEmissor = strEmissor;
    order.stagedReceptor = strReceptor;
    order.stagedNumero = strNumeroDoc;
    order.emissor = strEmissor;
    order.receptor = strReceptor;
    order.numero = strNumeroDoc;
    order.lines = lines.size();
    // As the staged rows hold them: a null text is stored as NULL.
    auto stagedText = [](const QString &value) { return value.isNull() ? QVariant() : QVariant(value); };
    // With no lines, written stays false and nothing is stored.
    if (lines.isEmpty())
        return order;

    // One byte per character from the start: the cipher takes the content
    // so, and the buffer is reserved once for its hex form.
    const qsizetype length =
        records::HeaderLength + 2 + lines.size() * (records::DetailLength + 2) + records::TotalsLength;
    QByteArray bytes;
    bytes.reserve(Tessun::encryptedHexLength(length));
    bytes += ansi::fromUnicode(orderHeader(order.emissor, order.receptor, order.numero, stagedText(data),
                                           stagedText(codigoExterno), stagedText(nome)));
    qsizetype done = 0;
    for (const OrderLine &line : lines) {
        bytes += ansi::fromUnicode(
            orderDetail(stagedText(line.code), stagedText(line.description), stagedText(line.quantity)));
        // tick runs only if given, after every 256th line; 600 lines tick after 256 and 512. It is
        // also handed to the cipher.
        if (tick && ++done % 256 == 0)
            tick();
    }
    bytes += ansi::fromUnicode(orderTotals());

    // Checked on the cleaned parties, blank-trimmed and case-insensitive: "abc " against "ABC"
    // counts as the same party, and the order is returned unwritten.
    if (text::trimBlanks(order.receptor).compare(text::trimBlanks(order.emissor), Qt::CaseInsensitive) == 0 ||
        text::isBlank(order.emissor) || text::isBlank(order.receptor))
        return order;
    Tessun::Encrypt_NovoInPlace(bytes, tick);
    order.stored = std::move(bytes);
    order.written = true;
    return order;
}

// Counts the "N" rows under the caller's original keys. It returns false without changing anything
// if the order was not written, or if the count no longer equals the prepared line count. On a
// second call for the same order no "N" rows remain, so the counts differ and it returns false.
bool Brelvix::storePreparedOrder(db::Connection &ConnDB, PreparedOrder &order, const QString &strEmissor_Contribuinte) {
    const db::Dialect &d = ConnDB.dialect();
    const QString where = d.textEquals(QStringLiteral("Processada")) + QStringLiteral(" AND ") +
                          d.textEquals(QStringLiteral("Emissor")) + QStringLiteral(" AND ") +
                          d.textEquals(QStringLiteral("Receptor")) + QStringLiteral(" AND ") +
                          d.textEquals(QStringLiteral("Numero"));
    const QVariantList key = {QStringLiteral("N"), nonNull(order.stagedEmissor), nonNull(order.stagedReceptor),
                              nonNull(order.stagedNumero)};
    const qint64 staged =
        ConnDB.scalar(QStringLiteral("SELECT COUNT(*) FROM Encomendas_Fornecedores WHERE ") + where, key).toLongLong();
    if (!order.written || staged != order.lines)
        return false;
    // The lines must still be the ones just staged.
    QVariantList marks = {QStringLiteral("S")};
    // Bound as "S", then the four key values of where, then "N" for the trailing Processada test.
    marks += key;
    marks += QStringLiteral("N");
    const int changed = ConnDB.execute(QStringLiteral("UPDATE Encomendas_Fornecedores SET Processada = ? WHERE ") +
                                           where + QStringLiteral(" AND Processada = ?"),
                                       marks);
    // A negative count skips this check; any other count that differs from the lines throws
    // RowChanged.
    if (changed >= 0 && changed != order.lines)
        throw Error(errors::RowChanged);
    QByteArray stored = std::move(order.stored);
    // Set empty explicitly, so the order no longer holds the bytes once they are queued.
    order.stored = QByteArray();
    appendToSend(ConnDB, QStringLiteral("0001"), order.emissor, strEmissor_Contribuinte, order.receptor, order.numero,
                 QString(), std::move(stored));
    return true;
}

// strCliFor is not used. An unknown type leaves content "", so the call returns false and nothing
// is queued.
bool Brelvix::Gera_Ficheiro_bln(db::Connection &ConnDB, const QString &strTipoTrans, const QString &strTexto,
                                QString &strEmissor, const QString &strEmissor_Contribuinte, QString &strReceptor,
                                const QString &strCliFor, QString &strNumeroDoc) {
    Q_UNUSED(strCliFor);

    QString content;
    if (strTipoTrans == QLatin1String("0001"))
        content = Conteudo_Encomenda_str(strEmissor, strReceptor, strNumeroDoc, ConnDB);
    else if (strTipoTrans == QLatin1String("9012"))
        content = Conteudo_Resposta_str(strEmissor, strReceptor, strTexto);

    // Checked after building, because the builders rewrite the parties: orders clean them, and
    // replies set the receiver to "0000".
    if (text::trimBlanks(strReceptor).compare(text::trimBlanks(strEmissor), Qt::CaseInsensitive) == 0 ||
        text::isBlank(strEmissor) || text::isBlank(strReceptor) || text::isBlank(strTipoTrans))
        content.clear();
    if (text::isBlank(content))
        return false;

    // The text is released once enciphered: only the stored form goes on.
    appendToSend(ConnDB, strTipoTrans, strEmissor, strEmissor_Contribuinte, strReceptor, strNumeroDoc,
                 Tessun::Encrypt_Novo(std::move(content)), QByteArray());
    return true;
}

void Brelvix::appendToSend(db::Connection &ConnDB, const QString &strTipoTrans, const QString &strEmissor,
                           const QString &strEmissor_Contribuinte, const QString &strReceptor,
                           const QString &strNumeroDoc, QString conteudo, QByteArray conteudoHex) {
    // Dates go to a date-typed column as dates, to a text column as text, so
    // the server's language cannot misread them; whole seconds only, which
    // every date-and-time type holds exactly.
    const QString table = QStringLiteral("FicheirosEnviar");
    const QString data = today();
    const QVariant dataValue = isDateColumn(ConnDB, table, QStringLiteral("Data"))
                                   ? QVariant(QDate::fromString(data, Qt::ISODate))
                                   : QVariant(data);
    QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped by rebuilding the time from hour, minute and second.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QVariant dataSys = isDateColumn(ConnDB, table, QStringLiteral("DataSys"))
                                 ? QVariant(now)
                                 : QVariant(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QString empty = QStringLiteral("");
    // Not yet sent, no delivery: "" in a text column, a date null in a date
    // or time one (where "" would read as 1900-01-01 or midnight).
    const auto noDate = [&](const QString &column) {
        static const QStringList dated = {QStringLiteral("date"),           QStringLiteral("datetime"),
                                          QStringLiteral("datetime2"),      QStringLiteral("smalldatetime"),
                                          QStringLiteral("datetimeoffset"), QStringLiteral("time")};
        const std::optional<db::ColumnType> type = db::columnType(ConnDB, table, column);
        // A variant holding a null QDateTime binds a typed NULL rather than "".
        return type && dated.contains(type->name) ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(empty);
    };
    // A hex text held as bytes goes to the embedded database as they stand,
    // read there as text: no second, two-byte copy of a large message. Other
    // drivers take it as text.
    QString conteudoPlace = QStringLiteral("?");
    QVariant conteudoValue;
    // A null byte array marks the text path, used by Gera_Ficheiro_bln; storePreparedOrder passes
    // bytes and a null text.
    if (conteudoHex.isNull()) {
        conteudoValue = std::move(conteudo);
    } else if (ConnDB.backend() == db::Backend::Sqlite) {
        // The bytes bind as a blob, and the CAST makes the column hold them as text.
        conteudoPlace = QStringLiteral("CAST(? AS TEXT)");
        conteudoValue = std::move(conteudoHex);
    } else {
        // The hex text is widened to a QString, and the bytes are released at once so both copies
        // are not kept.
        conteudoValue = QString::fromLatin1(conteudoHex);
        conteudoHex = QByteArray();
    }
    // The 21 values follow the column list: Enviada "N", Modulo 2, Utilizador "00", Resposta 0 and
    // Tentativas 0, with "" for the file names and attachments.
    ConnDB.execute(
        QStringLiteral("INSERT INTO FicheirosEnviar (Emissor, Contribuinte, Receptor, Data, NumDocumento, Tipo, "
                       "Conteudo, Enviada, EnviadaData, EnviadaNomeFicheiro, Modulo, DataEntrega, HoraEntrega, "
                       "Utilizador, Resposta, DataSys, Tentativas, NomeFicheiro1, NomeFicheiro2, Anexo1, Anexo2) "
                       "VALUES (?, ?, ?, ?, ?, ?, ") +
            conteudoPlace + QStringLiteral(", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {nonNull(strEmissor),
         nonNull(strEmissor_Contribuinte),
         nonNull(strReceptor),
         dataValue,
         nonNull(strNumeroDoc),
         nonNull(strTipoTrans),
         conteudoValue,
         QStringLiteral("N"),
         noDate(QStringLiteral("EnviadaData")),
         empty,
         2,
         noDate(QStringLiteral("DataEntrega")),
         noDate(QStringLiteral("HoraEntrega")),
         QStringLiteral("00"),
         0,
         dataSys,
         0,
         empty,
         empty,
         empty,
         empty});
}

} // namespace zp
