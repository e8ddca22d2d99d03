#include "app/orderfiles/orderfile.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/ansi.h"
#include "platform/error.h"
#include "platform/fs/folderfiles.h"

namespace zp::orderfiles {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// 1-based substring: from position start, at most length characters.
QString mid(const QString &text, int start, int length) {
    // A start past the end, or a length of zero or less, gives an empty string; otherwise
    // mid("ABCDE", 2, 3) gives "BCD" and mid("ABC", 2, 9) gives "BC".
    if (start - 1 >= text.size() || length <= 0)
        return QString();
    return text.mid(start - 1, length);
}

bool allDigits(const QString &text) {
    // An empty field is not all digits, so supplierOrderDate's check fails on a blank month or
    // day.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- client file

QString oneLine(const QString &value) {
    QString clean = value;
    // CR, LF, tab and every other code below 32 become spaces, so a value can never break the
    // file's line structure.
    for (QChar &c : clean)
        if (c.unicode() < 32)
            c = u' ';
    return clean;
}

QByteArray writeClientOrderFile(const ClientOrderFile &file) {
    QString text;
    text.reserve(96 + file.lines.size() * 16);
    // The file is four header lines, one "code,quantity" line per product and a closing "$.$",
    // each ending in CR LF; the reserve is only a size estimate.
    text += QStringLiteral("ORIGEM:F") + oneLine(file.externalCode) + u',' + oneLine(file.documentNumber) +
            QStringLiteral(",AAAAAAAAAA") + kCrLf;
    text += QStringLiteral("DESTINO:") + oneLine(file.destinationCode) + QStringLiteral("\\K1") + kCrLf;
    text += QStringLiteral("DATA:") + oneLine(file.date) + u',' + oneLine(file.time) + kCrLf;
    text += QStringLiteral("ASSUNTO:ENCOM,T") + kCrLf;
    for (const ClientProductLine &line : file.lines)
        text += oneLine(line.code) + u',' + oneLine(line.quantity) + kCrLf;
    text += QStringLiteral("$.$") + kCrLf;
    return ansi::fromUnicode(text);
}

QStringList messageRecords(const QString &plain) {
    QStringList records;
    qsizetype at = 0;
    // The width is the record's fixed length: 697 for the first record and 677 for every later
    // one.
    qsizetype width = 697; // the header record; 677 for a detail record
    for (;;) {
        qsizetype next = plain.indexOf(kCrLf, at);
        const qsizetype end = at + width;
        // A field holding CR LF does not end its record early.
        if (next >= 0 && next < end && end + 2 <= plain.size() && QStringView(plain).mid(end, 2) == kCrLf &&
            !QStringView(plain).mid(at).startsWith(u"TOTAIS$$$$"))
            next = end;
        if (next < 0) {
            // Whatever follows the last CR LF is the final record, even when it is empty.
            records.append(text::trimBlanks(plain.mid(at)));
            return records;
        }
        records.append(text::trimBlanks(plain.mid(at, next - at)));
        at = next + 2;
        width = 677;
    }
}

QString clientExternalCode(const QString &codigoExterno) {
    const QString trimmed = text::trimBlanks(codigoExterno);
    // Only the last nine characters of the trimmed code are kept, so a longer code loses its
    // leading characters.
    return Tessun::Zerar(trimmed.right(9), 9, QStringLiteral("0"), true);
}

ClientProductLine clientProductLine(const QString &detailRecord, const QString &decimalPoint) {
    ClientProductLine line;
    // The product code is columns 1 to 15, trimmed and then cut to seven characters; the quantity
    // is columns 86 to 105.
    line.code = text::trimBlanks(mid(detailRecord, 1, 15)).left(7);
    const Currency quantity = MainMod::Texto_Para_Valor_cur(text::trimBlanks(mid(detailRecord, 86, 20)),
                                                            QStringLiteral(","), QStringLiteral("."));
    line.quantity = clientQuantity(quantity, decimalPoint);
    return line;
}

QString clientQuantity(Currency quantity, const QString &decimalPoint) {
    QString text = quantity.toText();
    // The quantity text uses "." until it is swapped for the client's decimal point, so "12.5"
    // becomes "12,5" when decimalPoint is ",".
    if (decimalPoint != QLatin1String("."))
        text.replace(u'.', decimalPoint);
    // Only the first four characters go to Zerar, so a longer quantity loses its end.
    return Tessun::Zerar(text.left(4), 4, QStringLiteral("0"), true);
}

QString clientFileDate(const QString &recebidaData, const QDate &today) {
    const QString date = Gerex::Tirar_Letras_e_Substituir_str(recebidaData, QStringLiteral("-"), QString());
    if (text::isBlank(date))
        return today.toString(QStringLiteral("yyyyMMdd"));
    return date;
}

QString clientFileName(const QString &nomeFicheiro, bool stamped, const QDateTime &stamp, const QString &extensao) {
    QString name = nomeFicheiro;
    // The stamp is added before the extension, so "ENC" with extension "TXT" becomes ENC followed
    // by _yyyy_MM_dd_HH_mm_ss and ".TXT".
    if (stamped)
        name += stamp.toString(QStringLiteral("_yyyy_MM_dd_HH_mm_ss"));
    return name + u'.' + extensao;
}

QString clientFileLogLine(const QString &nomeBvx, const QString &fileName) {
    return QStringLiteral("   - Documento recebido de ") + nomeBvx + QStringLiteral("    [") +
           fs::escapedName(fileName) + u']';
}

// -------------------------------------------------------------- supplier file

QStringList splitSupplierFile(const QByteArray &bytes, const std::function<void()> &tick) {
    // tick is optional; when given, it is called between the costly steps of the split.
    auto pass = [&tick] {
        if (tick)
            tick();
    };
    QString text = ansi::toUnicode(bytes);
    // Every line break becomes CR LF, as the file is read as lines of text.
    text.replace(kCrLf, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    pass();
    // Each LF then becomes CR LF, so a split on LF leaves a CR at the end of every piece but the
    // last. For example, "A\rB\nC" gives "A\r", "B\r" and "C".
    text.replace(u'\n', kCrLf);
    pass();
    QStringList pieces = text.split(u'\n');
    // The whole text is released before the trimming loop, so only the pieces stay in memory.
    text = QString();
    pass();
    qsizetype done = 0;
    for (QString &piece : pieces) {
        piece = text::trimBlanks(piece);
        if (++done % 4096 == 0)
            pass();
    }
    return pieces;
}

QString supplierOrderNumber(const QString &line1) {
    const qsizetype comma = line1.indexOf(u',');
    const int p = comma < 0 ? 0 : int(comma) + 1;
    // Reading runs from just after the first comma (or from the start when there is none) to two
    // characters before the end. For example, "X,123,\r" gives "123", dropping the final "," and
    // CR. A line too short for this throws.
    const int length = int(line1.size()) - p - 2;
    if (length < 0)
        throw Error(errors::InvalidProcedureCall);
    QString number = text::trimBlanks(mid(line1, p + 1, length));
    if (number.endsWith(u','))
        number.chop(1);
    return number;
}

bool supplierIdentificationMatches(const QString &line1, const QString &codigoExterno) {
    return mid(line1, 12, 6) == codigoExterno.right(10);
}

QString supplierOrderDate(const QString &line3, const QDate &today) {
    // The line's closing CR is no part of the date.
    const QString line = line3.endsWith(u'\r') ? line3.chopped(1) : line3;
    // Columns 6 to 13 after "DATA:" hold the year, month and day as eight digits.
    const QString year = text::trimBlanks(mid(line, 6, 4));
    const QString month = text::trimBlanks(mid(line, 10, 2));
    const QString day = text::trimBlanks(mid(line, 12, 2));
    if (year.isEmpty() && month.isEmpty() && day.isEmpty())
        return today.toString(QStringLiteral("yyyy-MM-dd"));
    if (year.size() == 4 && allDigits(year) && allDigits(month) && allDigits(day)) {
        const QDate date(year.toInt(), month.toInt(), day.toInt());
        if (date.isValid())
            return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // A date that is not blank but not valid, such as month 13, is returned as day-month-year,
    // just as read.
    return day + u'-' + month + u'-' + year;
}

bool readSupplierProductLine(const QString &line, SupplierProductLine &out) {
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        return false;
    const QString code = text::trimBlanks(line.left(comma)).left(15);
    if (code.isEmpty())
        return false;
    // At most four characters after the comma are read as the quantity. For example,
    // "ABC123,0012,X" gives code "ABC123" and quantity text "0012". On a false return, out is left
    // untouched.
    const QString quantityText = text::trimBlanks(line.mid(comma + 1, 4));
    out.code = code;
    out.quantity = MainMod::Texto_Para_Valor_cur(quantityText, QStringLiteral(","), QStringLiteral(".")).toText();
    return true;
}

int misplacedSupplierHeaderLine(const QStringList &pieces) {
    // Line n is piece n - 1; the last piece is no line.
    auto isLine = [&pieces](int n) { return n < pieces.size(); };
    if (isLine(3) && !pieces.at(2).startsWith(QLatin1String("DATA:"), Qt::CaseInsensitive))
        return 3;
    if (isLine(4)) {
        const QString &line = pieces.at(3);
        SupplierProductLine product;
        if (!line.startsWith(QLatin1String("ASSUNTO:"), Qt::CaseInsensitive) &&
            (line.startsWith(QLatin1String("$.$")) || readSupplierProductLine(line, product)))
            return 4;
    }
    return 0;
}

int earlySupplierClosingLine(const QStringList &pieces) {
    for (int n = 1; n <= 4 && n < pieces.size(); ++n)
        if (pieces.at(n - 1).startsWith(QLatin1String("$.$")))
            return n;
    return 0;
}

SupplierLines readSupplierLines(const QStringList &pieces, const std::function<void()> &tick) {
    SupplierLines result;
    // Line 5 (index 4) up to the piece before the last.
    for (qsizetype i = 4; i + 1 < pieces.size(); ++i) {
        if (tick && i % 4096 == 0)
            tick();
        const QString &line = pieces.at(i);
        // Finding "$.$" marks the file as complete, but later lines are still read as products.
        if (line.startsWith(QLatin1String("$.$"))) {
            result.complete = true;
            continue;
        }
        SupplierProductLine product;
        if (readSupplierProductLine(line, product))
            result.products.append(product);
    }
    return result;
}

QString supplierSentLogLine(const QString &nomeBvx, const QString &fileName) {
    return QStringLiteral("         - Envio ao Fornecedor ") + nomeBvx + QStringLiteral(" (0001)    [") +
           fs::escapedName(fileName) + u']';
}

QString supplierNotSentLogLine(const QString &nomeBvx) {
    return QStringLiteral("         - Não foi possível efectuar o Envio ao Fornecedor ") + nomeBvx +
           QStringLiteral(" (0001)");
}

QString supplierHeaderLogLine(const QString &nomeBvx, const QString &fileName, int line) {
    return QStringLiteral("         - Ficheiro do Fornecedor ") + nomeBvx + QStringLiteral(" não enviado    [") +
           fs::escapedName(fileName) +
           QStringLiteral("]: a linha %1 não é a linha \"%2\"")
               .arg(QString::number(line), line == 3 ? QStringLiteral("DATA:") : QStringLiteral("ASSUNTO:"));
}

} // namespace zp::orderfiles
