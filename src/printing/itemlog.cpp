/*
 * Turns each PrintedItem into one fixed-order little-endian record and back. encode writes the
 * fields through the put helpers, and ItemLog appends encoded records to a file it creates under
 * privateFolder and removes on destruction. ReadItemLog decodes a whole file with Reader, whose
 * failure flag, once set, makes every later read return zero. Items compare equal when their
 * encoded bytes do, so equality follows the file format rather than the in-memory values.
 */
#include "printing/itemlog.h"

#include "common/text/currency.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/ansi.h"
#include "platform/core/log.h"
#include "platform/error.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::printing {

namespace {

constexpr int CodeEmpty = 0, CodeNull = 1, CodeShort = 2, CodeLong = 3, CodeSingle = 4, CodeDouble = 5,
              CodeCurrency = 6, CodeDate = 7, CodeText = 8, CodeBool = 11, CodeByte = 17;

template <typename T>
void put(QByteArray &out, T value) {
    char bytes[sizeof(T)];
    // Writes the bytes in little-endian order whatever the host's order, so a record reads the
    // same on any machine.
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

void putFloat(QByteArray &out, float value) {
    quint32 bits;
    // The float's bit pattern is copied into an integer so it can be byte-ordered; NaNs and signed
    // zeros keep their exact bits.
    std::memcpy(&bits, &value, 4);
    put<quint32>(out, bits);
}

void putDouble(QByteArray &out, double value) {
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    put<quint64>(out, bits);
}

void putText(QByteArray &out, const QString &text) {
    QByteArray bytes = ansi::fromUnicode(text);
    // The cut keeps the count within quint16: a 70,000-byte text is stored as its first 65,535
    // bytes.
    if (bytes.size() > itemlog::MaxTextBytes)
        bytes.truncate(itemlog::MaxTextBytes);
    put<quint16>(out, quint16(bytes.size()));
    out.append(bytes);
}

void putBool(QByteArray &out, bool value) { put<qint16>(out, value ? -1 : 0); }

// Reads fields from a byte buffer; any read past the end sets failed.
class Reader {
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    template <typename T>
    T get() {
        // After a failure every get returns a zero value without moving, so a whole record can be
        // read and checked once at its end.
        if (m_failed || m_data.size() - m_pos < qsizetype(sizeof(T))) {
            m_failed = true;
            return T{};
        }
        const T value = qFromLittleEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    float getFloat() {
        const quint32 bits = get<quint32>();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double getDouble() {
        const quint64 bits = get<quint64>();
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    QString getText() {
        const quint16 count = get<quint16>();
        if (m_failed || m_data.size() - m_pos < count) {
            m_failed = true;
            return {};
        }
        const QString text = ansi::toUnicode(m_data.mid(m_pos, count));
        m_pos += count;
        return text;
    }
    bool getBool() { return get<qint16>() != 0; }

private:
    // Held by reference: the buffer must outlive the Reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

QVariant readContent(Reader &in) {
    switch (in.get<qint16>()) {
    case CodeEmpty: return {};
    case CodeNull: return QVariant::fromValue(nullptr);
    case CodeShort: return QVariant::fromValue(in.get<qint16>());
    case CodeLong: return QVariant::fromValue(in.get<qint32>());
    case CodeSingle: return QVariant::fromValue(in.getFloat());
    case CodeDouble: return QVariant::fromValue(in.getDouble());
    case CodeCurrency: return QVariant::fromValue(Currency::fromRaw(in.get<qint64>()));
    case CodeDate: return QVariant::fromValue(itemlog::fromOleDate(in.getDouble()));
    case CodeText: return QVariant::fromValue(in.getText());
    case CodeBool: return QVariant::fromValue(in.getBool());
    case CodeByte: return QVariant::fromValue(in.get<uchar>());
    // An unknown code marks the reader failed and yields an invalid variant; the rest of the
    // record then reads as zeros.
    default: in.fail(); return {};
    }
}

const QDateTime &oleEpoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

bool PrintedItem::operator==(const PrintedItem &other) const {
    // An int and a short with the same value differ here, a QDate equals the QDateTime at its
    // midnight, and texts sharing the same first 65,535 ANSI bytes are equal.
    return itemlog::encode(*this) == itemlog::encode(other);
}

namespace itemlog {

int variantCode(const QVariant &value) {
    if (!value.isValid())
        return CodeEmpty;
    switch (value.metaType().id()) {
    case QMetaType::Nullptr: return CodeNull;
    case QMetaType::Short: return CodeShort;
    case QMetaType::Int: return CodeLong;
    case QMetaType::Float: return CodeSingle;
    case QMetaType::Double: return CodeDouble;
    case QMetaType::QDate:
    case QMetaType::QDateTime: return CodeDate;
    case QMetaType::Bool: return CodeBool;
    case QMetaType::UChar: return CodeByte;
    default: break;
    }
    // Currency is checked after the switch because its metatype id is assigned at run time and
    // cannot be a case label.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return CodeCurrency;
    // Any other type, such as QString or qint64, is stored as text through toString.
    return CodeText;
}

double toOleDate(const QDateTime &when) {
    // The date and time fields are read as if UTC, so the wall-clock value is kept and no zone
    // conversion happens.
    const QDateTime utc(when.date(), when.time(), Qt::UTC);
    const qint64 ms = oleEpoch().msecsTo(utc);
    // Example: 29 Dec 1899 18:00 is −21,600,000 ms; days = floor(−0.25) = −1 and fraction = 0.75,
    // so the result is −1 − 0.75 = −1.75.
    const double days = std::floor(double(ms) / 86400000.0);
    const double fraction = double(ms - qint64(days) * 86400000) / 86400000.0;
    // Before the epoch the day counts down while the time of day still counts up.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromOleDate(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return {};
    // The whole part counts days and the fraction's magnitude is the time of day: −1.75 gives −1
    // day plus 64,800,000 ms, 29 Dec 1899 18:00. A value between −1 and 0 decodes like its
    // positive twin, as trunc gives zero days.
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const qint64 ms = qint64(whole) * 86400000 + qint64(std::llround(fraction * 86400000.0));
    const QDateTime utc = oleEpoch().addMSecs(ms);
    // The UTC fields are taken over with the default time spec, matching toOleDate's reading of
    // them.
    return QDateTime(utc.date(), utc.time());
}

QString itemKey(qint32 PageNo, float PosX) {
    QString key = Tessun::Zerar(QString::number(PageNo), 8);
    try {
        const QString pos =
            Tessun::Zerar(Tessun::FDNum(Currency::fromDouble(PosX), 4, 0, 0, QStringLiteral("SSM")), 18);
        key += pos + pos;
    } catch (const Error &e) {
        log::warning(zpPrinting(), QStringLiteral("Item log: position not in the key: ") + e.description());
    }
    return key;
}

QByteArray encode(const PrintedItem &item) {
    QByteArray out;
    putFloat(out, item.PosX);
    putFloat(out, item.PosY);
    // Written as zero and skipped by ReadItemLog, like the two i32 fields further on; they keep
    // the layout.
    put<qint16>(out, 0);
    const int code = variantCode(item.Content);
    put<qint16>(out, qint16(code));
    // Codes 0 and 1 fall to default: they have no value bytes after the code.
    switch (code) {
    case CodeShort: put<qint16>(out, item.Content.value<qint16>()); break;
    case CodeLong: put<qint32>(out, item.Content.value<qint32>()); break;
    case CodeSingle: putFloat(out, item.Content.value<float>()); break;
    case CodeDouble: putDouble(out, item.Content.value<double>()); break;
    case CodeCurrency: put<qint64>(out, item.Content.value<Currency>().raw()); break;
    case CodeDate: putDouble(out, toOleDate(item.Content.toDateTime())); break;
    case CodeText: putText(out, item.Content.toString()); break;
    case CodeBool: putBool(out, item.Content.toBool()); break;
    case CodeByte: put<uchar>(out, item.Content.value<uchar>()); break;
    default: break;
    }
    putText(out, item.ItemKey);
    put<qint32>(out, item.PageNo);
    putText(out, item.FontName);
    put<qint16>(out, item.FontSize);
    putBool(out, item.FontUnderline);
    putBool(out, item.FontBold);
    putBool(out, item.FontItalic);
    put<qint16>(out, item.ItemKind);
    put<qint32>(out, 0);
    put<qint32>(out, 0);
    put<qint32>(out, item.GridCol);
    put<qint32>(out, item.GridRow);
    put<qint16>(out, item.TextAlign);
    return out;
}

QString privateFolder() {
    // The name carries the effective uid, so each user gets a separate folder under the temp path.
    const QString folder = QDir::tempPath() + QStringLiteral("/zpontivo-") + QString::number(geteuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        log::warning(zpPrinting(), QStringLiteral("Item log: folder not made: ") + folder);
        return {};
    }
    struct stat st {};
    // lstat does not follow links, so a symlink at the name fails S_ISDIR. The owner must be the
    // effective user, and no group or other permission bit may be set.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        log::warning(zpPrinting(), QStringLiteral("Item log: folder refused (not ours or not private): ") + folder);
        return {};
    }
    return folder;
}

} // namespace itemlog

std::unique_ptr<ItemLog> ItemLog::create(const QString &programName, const QTime &now) {
    const QString folder = itemlog::privateFolder();
    if (folder.isEmpty())
        return nullptr;
    // Hour, minute and second are not zero-padded: 9:05:07 gives "<program>9_57".
    const QString base = folder + QLatin1Char('/') + programName + QString::number(now.hour()) + QLatin1Char('_') +
                         QString::number(now.minute()) + QString::number(now.second());
    // Built with new because the constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ItemLog> log(new ItemLog);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = base + QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate64(), 36) +
                             QStringLiteral(".dat");
        QString why;
        if (log->m_file.create(path, &why)) {
            log->m_path = path;
            return log;
        }
        // Another name when this one is taken; any other failure ends the try.
        struct stat st {};
        // After a failed create, lstat separates a taken name (something exists: try another) from
        // any other failure (nothing there: give up).
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            log::warning(zpPrinting(), QStringLiteral("Item log: not created: ") + path + QStringLiteral(": ") + why);
            return nullptr;
        }
    }
    log::warning(zpPrinting(), QStringLiteral("Item log: no free name under ") + folder);
    return nullptr;
}

// The file exists only while this object lives; a reader must use path() before it is destroyed.
ItemLog::~ItemLog() {
    close();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void ItemLog::append(const PrintedItem &item) {
    // After a failed write the file is closed and m_failed stays set, so later records are dropped
    // rather than written after a gap.
    if (m_failed || !m_file.isOpen())
        return;
    QString why;
    if (!m_file.write(itemlog::encode(item), &why)) {
        log::warning(zpPrinting(), QStringLiteral("Item log: record not written, the document's items are "
                                                  "incomplete from here: ") +
                                       why);
        m_failed = true;
        m_file.close();
    }
}

void ItemLog::close() { m_file.close(); }

QList<PrintedItem> ReadItemLog(const QString &path) {
    QByteArray data;
    fs::PrivateFile file;
    QString why;
    // A missing log is made empty (0600); anything else at its name (a link,
    // another user's file) is left alone and reads as empty.
    if (!file.openForReading(path, &why) && !file.create(path))
        log::warning(zpPrinting(), QStringLiteral("Item log: not opened: %1: %2").arg(path, why));
    else if (!file.readAll(data, &why))
        log::warning(zpPrinting(), QStringLiteral("Item log: not read: %1: %2").arg(path, why));

    QList<PrintedItem> items;
    Reader in(data);
    while (!in.atEnd()) {
        PrintedItem item;
        item.PosX = in.getFloat();
        item.PosY = in.getFloat();
        // The reserved fields are read and dropped so the reader stays aligned with encode's
        // layout.
        in.get<qint16>();
        item.Content = readContent(in);
        item.ItemKey = in.getText();
        item.PageNo = in.get<qint32>();
        item.FontName = in.getText();
        item.FontSize = in.get<qint16>();
        item.FontUnderline = in.getBool();
        item.FontBold = in.getBool();
        item.FontItalic = in.getBool();
        item.ItemKind = in.get<qint16>();
        in.get<qint32>();
        in.get<qint32>();
        item.GridCol = in.get<qint32>();
        item.GridRow = in.get<qint32>();
        item.TextAlign = in.get<qint16>();
        // The failed record is not kept; reading stops at the first failure with the records
        // before it.
        if (in.failed())
            break;
        items.append(item);
    }
    // The read that meets the end yields an empty item, dropped behind others.
    if (items.isEmpty() || in.failed())
        items.append(PrintedItem{});
    if (items.size() > 1 && items.last().ItemKey.isEmpty())
        items.removeLast();
    return items;
}

} // namespace zp::printing
