#include "printing/preview/exportgrid.h"

#include "common/text/currency.h"
#include "common/text/dates.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "printing/printedtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace zp::printing {

namespace {

// NaN after every number, so the order stays a strict weak one.
bool positionLess(float a, float b) {
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

template <typename Key, typename Less>
void stableOrder(QList<PrintedItem> &items, const std::vector<Key> &keys, Less less) {
    std::vector<qsizetype> order(std::size_t(items.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return less(keys[std::size_t(a)], keys[std::size_t(b)]); });
    QList<PrintedItem> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

// "," between groups of three in the whole part of a plain number text.
QString groupDigits(const QString &plain) {
    qsizetype start = plain.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype end = plain.indexOf(QLatin1Char('.'));
    if (end < 0)
        end = plain.size();
    QString out = plain.left(start);
    for (qsizetype i = start; i < end; ++i) {
        out += plain[i];
        const qsizetype left = end - i - 1;
        if (left > 0 && left % 3 == 0)
            out += QLatin1Char(',');
    }
    out += plain.mid(end);
    return out;
}

// The shortest fixed-point text that reads back as the same value.
template <typename Real>
QString shortestFixed(Real value) {
    char buffer[512];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(double(value), 'g', 17);
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace

QString columnLetters(int column) {
    QString letters;
    while (column > 0) {
        --column;
        letters.prepend(QChar(u'A' + column % 26));
        column /= 26;
    }
    return letters;
}

bool rowSortText(const PrintedItem &item, QString &text) {
    Currency y;
    if (!Currency::tryFromDouble(double(item.PosY), y))
        return false;
    text = Tessun::Zerar(QString::number(item.PageNo), 8) +
           Tessun::Zerar(Tessun::FDNum(y, 2, 0, 0, QStringLiteral("SSM"), QString()), 18);
    return true;
}

void SortPrintedItems(const QString &mode, QList<PrintedItem> &items) {
    if (mode == QLatin1String("C")) {
        std::vector<float> keys;
        keys.reserve(std::size_t(items.size()));
        for (const PrintedItem &item : items)
            keys.push_back(item.PosX);
        stableOrder(items, keys, positionLess);
        return;
    }
    std::vector<QString> keys;
    keys.reserve(std::size_t(items.size()));
    for (const PrintedItem &item : items) {
        if (mode == QLatin1String("L")) {
            QString text;
            if (!rowSortText(item, text)) {
                // The layout goes on with the order as it is.
                log::warning(
                    zpPrinting(),
                    QStringLiteral("Export grid: no row key for y %1; rows left unsorted").arg(double(item.PosY)));
                return;
            }
            keys.push_back(std::move(text));
        } else {
            keys.push_back(item.ItemKey);
        }
    }
    stableOrder(items, keys, [](const QString &a, const QString &b) { return a < b; });
}

void AssignGridCells(QList<PrintedItem> &items, int &columns, int &rows) {
    // Every distinct x, compared exactly, is a column; the first item opens one.
    SortPrintedItems(QStringLiteral("C"), items);
    columns = 0;
    std::optional<float> previous;
    for (PrintedItem &item : items) {
        if (!previous || item.PosX != *previous) {
            ++columns;
            previous = item.PosX;
        }
        item.GridCol = columns;
    }
    // A new row whenever y differs from the item before, pages one after another.
    SortPrintedItems(QStringLiteral("L"), items);
    rows = 0;
    previous.reset();
    for (PrintedItem &item : items) {
        if (!previous || item.PosY != *previous) {
            ++rows;
            previous = item.PosY;
        }
        item.GridRow = rows;
    }
}

QString gridText(const QVariant &content) {
    switch (content.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return QString();
    case QMetaType::QString: return content.toString();
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UChar: return groupDigits(QString::number(content.toLongLong()));
    case QMetaType::Float:
        if (std::isfinite(content.toFloat()))
            return groupDigits(shortestFixed(content.toFloat()));
        break;
    case QMetaType::Double:
        if (std::isfinite(content.toDouble()))
            return groupDigits(shortestFixed(content.toDouble()));
        break;
    case QMetaType::QDate: return content.toDate().toString(QStringLiteral("dd-MM-yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime when = content.toDateTime();
        if (!when.isValid())
            return QString();
        QString text = when.date().toString(QStringLiteral("dd-MM-yyyy"));
        if (when.time() != QTime(0, 0))
            text += when.time().toString(QStringLiteral(" HH:mm:ss"));
        return text;
    }
    default: break;
    }
    if (content.metaType() == QMetaType::fromType<Currency>())
        return groupDigits(content.value<Currency>().toText());
    return printedText(content);
}

GridLayout FillPreviewGrid(const QList<PrintedItem> &items, int columns, int rows) {
    GridLayout grid;
    grid.columns = std::max(columns, 0);
    grid.rows = std::max(rows, 0);
    grid.cells.resize(std::size_t(grid.columns) * std::size_t(grid.rows));
    for (const PrintedItem &item : items) {
        if (item.GridCol < 1 || item.GridCol > grid.columns || item.GridRow < 1 || item.GridRow > grid.rows) {
            log::warning(zpPrinting(), QStringLiteral("Export grid: item outside the grid skipped"));
            continue;
        }
        GridCell &cell = grid.at(item.GridRow, item.GridCol);
        cell.hasItem = true;
        cell.fontName = item.FontName;
        cell.bold = item.FontBold;
        cell.italic = item.FontItalic;
        cell.fontSize = item.FontSize;
        cell.underline = item.FontUnderline;
        switch (item.TextAlign) {
        case 0: cell.align = gridalign::Left; break;
        case 2: cell.align = gridalign::Right; break;
        case 1: cell.align = gridalign::Centre; break;
        default: break;
        }
        cell.text = gridText(item.Content);
    }
    return grid;
}

GridLayout layoutItemLog(const QString &path) {
    QList<PrintedItem> items = ReadItemLog(path);
    int columns = 0, rows = 0;
    AssignGridCells(items, columns, rows);
    return FillPreviewGrid(items, columns, rows);
}

bool isNumberText(const QString &text) {
    auto digit = [&](qsizetype i) { return text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); };
    qsizetype i = 0, end = text.size();
    while (i < end && text[i] == QLatin1Char(' '))
        ++i;
    while (end > i && text[end - 1] == QLatin1Char(' '))
        --end;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const qsizetype first = i;
    while (i < end && digit(i))
        ++i;
    if (i == first)
        return false;
    if (i < end && text[i] == QLatin1Char(',')) {
        // Groups of three after a first group of one to three digits.
        if (i - first > 3)
            return false;
        while (i < end && text[i] == QLatin1Char(',')) {
            const qsizetype group = ++i;
            while (i < end && digit(i))
                ++i;
            if (i - group != 3)
                return false;
        }
    }
    if (i < end && text[i] == QLatin1Char('.')) {
        const qsizetype decimals = ++i;
        while (i < end && digit(i))
            ++i;
        if (i == decimals)
            return false;
    }
    return i == end;
}

CellValue ToCellValue(const QString &text, int alignCode) {
    CellValue value;
    if (isNumberText(text)) {
        if (alignCode == gridalign::Right) {
            QString plain = text.trimmed();
            plain.remove(QLatin1Char(','));
            bool inRange = true;
            const Currency amount = text::readCurrency(plain, &inRange);
            if (inRange) {
                value.kind = CellValue::Number;
                value.number = amount.toDouble();
                return value;
            }
        }
    } else if (alignCode != gridalign::Right && text.size() == 10 && text.contains(QLatin1Char('-'))) {
        const QDate date = text::readDate(text);
        if (date.isValid() && date.year() >= 1900) {
            value.kind = CellValue::Date;
            value.date = date;
            return value;
        }
    }
    value.text = text;
    value.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.wrap = value.text.contains(QLatin1Char('\n'));
    return value;
}

} // namespace zp::printing
