/*
 * Builds a spreadsheet-like grid from logged printed items and decides what each cell becomes in a
 * workbook. AssignGridCells sorts the items by x to number the columns, then by page and y to
 * number the rows, and leaves them in row order. FillPreviewGrid folds the placed items into
 * sparse cells sorted by row and column, which GridLayout::find searches by binary search.
 * ToCellValue reads a cell's text as a number through readNumberText, which tries the forms from
 * formsOf in turn, else as a date, else keeps it as text.
 */
#include "printing/preview/exportgrid.h"

#include "common/text/currency.h"
#include "common/text/dates.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "printing/printedtext.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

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
    // Indices are sorted rather than items, so each key is computed once; keys[i] must belong to
    // items[i].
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

// The separators of one number form.
struct NumberForm {
    QString groups; // characters that may separate groups of three
    QChar decimal;
};

bool isBlank(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009); }

// Reads text wholly in one form; the digits go to plain as "-123.45".
bool readInForm(const QString &text, const NumberForm &form, NumberText &out, std::string &plain) {
    auto digit = [&](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    qsizetype i = 0, end = text.size();
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    out = {};
    // A text must start with a digit or a sign after the blanks; "." or ",5" are refused.
    if (i == end || !(digit(i) || text[i] == u'+' || text[i] == u'-'))
        return false;
    // Every character taken stands for one of the text's.
    plain.resize(std::size_t(end - i));
    std::size_t n = 0;
    // A '+' is read and dropped; only '-' reaches the plain text.
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            plain[n++] = '-';
        ++i;
    }
    const qsizetype first = i;
    while (i < end && digit(i))
        plain[n++] = char(text[i++].unicode());
    if (i == first)
        return false;
    if (i < end && form.groups.contains(text[i])) {
        // Groups of three after a first group of one to three digits, one separator throughout.
        if (i - first > 3)
            return false;
        const QChar separator = text[i];
        // A different separator later on ends the groups and is not the decimal, so "1,234 567"
        // fails at the final end check.
        while (i < end && text[i] == separator) {
            const qsizetype group = ++i;
            while (i < end && digit(i))
                plain[n++] = char(text[i++].unicode());
            // Each group must have exactly three digits: "1,23" and "1,2345" both fail.
            if (i - group != 3)
                return false;
        }
        out.grouped = true;
    }
    if (i < end && text[i] == form.decimal) {
        // A decimal separator without decimals is how a number with none is also printed ("1,234.").
        plain[n++] = '.';
        const qsizetype decimals = ++i;
        while (i < end && digit(i))
            plain[n++] = char(text[i++].unicode());
        // "1,234." gives decimals 0, the same as "1,234".
        out.decimals = int(i - decimals);
    }
    if (i != end)
        return false;
    const char *const begin = plain.data();
    // from_chars needs the whole plain text and fails on out-of-range values; infinite results are
    // refused as well.
    const auto [stop, ec] = std::from_chars(begin, begin + n, out.value);
    return ec == std::errc() && stop == begin + n && std::isfinite(out.value);
}

// The forms a locale's numbers are read in, made again only when the locale
// differs from the last one asked for on this thread.
const std::vector<NumberForm> &formsOf(const QLocale &locale) {
    thread_local std::optional<QLocale> last;
    thread_local std::vector<NumberForm> forms;
    // The cache is per thread, so no lock is needed, and repeated calls with the same locale reuse
    // the forms.
    if (last && *last == locale)
        return forms;
    forms.clear();
    const QString decimal = locale.decimalPoint();
    QString groups = locale.groupSeparator();
    // When the regional group separator is a blank, all four blank kinds are accepted, since
    // printed numbers may use any of them.
    if (!groups.isEmpty() && isBlank(groups.at(0)))
        groups = QStringLiteral(" \u00A0\u202F\u2009");
    // A regional form is added only when its decimal is a single character that is not also a
    // group separator.
    if (decimal.size() == 1 && groups.size() >= 1 && !groups.contains(decimal.at(0)))
        forms.push_back({groups, decimal.at(0)});
    // Each form once: where the regional one is this one, a text failing it would fail it again.
    if (forms.empty() || forms.front().groups != QLatin1String(",") || forms.front().decimal != u'.')
        forms.push_back({QStringLiteral(","), u'.'});
    // With a decimal comma, "1.234,56" and blank-grouped forms are tried last, after the regional
    // form and "1,234.56".
    if (decimal == QLatin1String(","))
        forms.push_back({QStringLiteral(". \u00A0\u202F\u2009"), u','});
    last = locale;
    return forms;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A dd-mm-yyyy text of digits as its date; invalid for any other text.
QDate plainDayFirst(const QString &text) {
    if (text.size() != 10 || text[2] != u'-' || text[5] != u'-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 3, 6}, lengths[3] = {2, 2, 4};
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (!isDigit(text[i]))
                return QDate();
            parts[p] = parts[p] * 10 + (text[i].unicode() - u'0');
        }
    }
    // "31-12-2020" gives 31 December 2020; a day that does not exist, such as "31-02-2020", gives
    // an invalid QDate.
    return QDate(parts[2], parts[1], parts[0]);
}

} // namespace

QString columnLetters(int column) {
    QString letters;
    while (column > 0) {
        // The digits run from 1 to 26 with no zero, so the value is shifted down first. For 28, 27
        // % 26 gives 'B' and 27 / 26 leaves 1, which gives 'A', so the result is "AB".
        --column;
        letters.prepend(QChar(u'A' + column % 26));
        column /= 26;
    }
    return letters;
}

bool rowSortText(const PrintedItem &item, QString &text) {
    Currency y;
    // The Currency conversion can fail for y values it cannot hold, and then no key is made.
    if (!Currency::tryFromDouble(double(item.PosY), y))
        return false;
    // Both parts have fixed widths, so comparing the texts orders by page first, then by y.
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
                // Returning before stableOrder leaves the items in the order they had.
                return;
            }
            keys.push_back(std::move(text));
        } else {
            // Any mode other than "C" or "L" sorts by ItemKey.
            keys.push_back(item.ItemKey);
        }
    }
    // QString's operator< compares UTF-16 code units, with no locale.
    stableOrder(items, keys, [](const QString &a, const QString &b) { return a < b; });
}

void AssignGridCells(QList<PrintedItem> &items, int &columns, int &rows) {
    // Every distinct x, compared exactly, is a column; the first item opens one.
    SortPrintedItems(QStringLiteral("C"), items);
    columns = 0;
    std::optional<float> previous;
    for (PrintedItem &item : items) {
        // The exact comparison makes 10.0 and 10.001 two columns. Because NaN never equals itself,
        // each NaN item, sorted last, opens its own column.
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

QString gridText(const QVariant &content) { return printedText(content); }

// The binary search relies on cells being sorted by (row, column), which FillPreviewGrid does
// before returning.
const GridCell *GridLayout::find(int row, int column) const {
    const auto it = std::lower_bound(cells.begin(), cells.end(), std::pair(row, column),
                                     [](const GridCell &c, auto key) { return std::pair(c.row, c.column) < key; });
    return it != cells.end() && it->row == row && it->column == column ? &*it : nullptr;
}

GridLayout FillPreviewGrid(const QList<PrintedItem> &items, int columns, int rows) {
    GridLayout grid;
    grid.columns = std::max(columns, 0);
    grid.rows = std::max(rows, 0);
    // One cell for each position that holds an item, whatever the grid's size.
    std::unordered_map<quint64, std::size_t> filled;
    filled.reserve(std::size_t(items.size()));
    // Cells of one font share its name's text, so later steps compare them cheaply.
    QString lastFont;
    for (const PrintedItem &item : items) {
        // Items never placed, for example with GridCol still 0, or placed for a larger grid, are
        // skipped instead of widening it.
        if (item.GridCol < 1 || item.GridCol > grid.columns || item.GridRow < 1 || item.GridRow > grid.rows) {
            log::warning(zpPrinting(), QStringLiteral("Export grid: item outside the grid skipped"));
            continue;
        }
        // The row goes in the high 32 bits and the column in the low ones; both are at least 1
        // here, so each position has one key.
        const quint64 key = (quint64(quint32(item.GridRow)) << 32) | quint32(item.GridCol);
        // A position already seen keeps the index of its first cell, so a later item overwrites
        // that cell.
        const auto [it, added] = filled.try_emplace(key, grid.cells.size());
        if (added) {
            grid.cells.emplace_back();
            grid.cells.back().row = item.GridRow;
            grid.cells.back().column = item.GridCol;
        }
        GridCell &cell = grid.cells[it->second];
        if (item.FontName != lastFont)
            lastFont = item.FontName;
        cell.fontName = lastFont;
        cell.bold = item.FontBold;
        cell.italic = item.FontItalic;
        cell.fontSize = item.FontSize;
        cell.underline = item.FontUnderline;
        // Codes 0, 1 and 2 map to Left, Centre and Right. Any other code keeps the cell's current
        // alignment: Default for a new cell, or the earlier item's alignment.
        switch (item.TextAlign) {
        case 0: cell.align = gridalign::Left; break;
        case 2: cell.align = gridalign::Right; break;
        case 1: cell.align = gridalign::Centre; break;
        default: break;
        }
        cell.text = gridText(item.Content);
    }
    // Cells were appended in item order. Sorting puts them in the row-then-column order that find
    // needs, and the keys are unique, so stability does not matter.
    std::sort(grid.cells.begin(), grid.cells.end(), [](const GridCell &a, const GridCell &b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    return grid;
}

GridLayout layoutItemLog(const QString &path) {
    QList<PrintedItem> items = ReadItemLog(path);
    int columns = 0, rows = 0;
    AssignGridCells(items, columns, rows);
    return FillPreviewGrid(items, columns, rows);
}

bool readNumberText(const QString &text, NumberText *number, const QLocale &locale) {
    // Every form wants a digit or a sign after the leading blanks.
    qsizetype first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    // This quick check rejects most text before any form is built or tried.
    if (first == text.size() || !(isDigit(text[first]) || text[first] == u'+' || text[first] == u'-'))
        return false;
    NumberText read;
    std::string plain;
    // The first form that reads the text wins. With a regional decimal comma and group dot,
    // "1,234" reads as 1.234 with 3 decimals, never as 1234.
    for (const NumberForm &form : formsOf(locale)) {
        if (readInForm(text, form, read, plain)) {
            // A null number only tests whether the text reads.
            if (number)
                *number = read;
            return true;
        }
    }
    return false;
}

QString numberFormatFor(const NumberText &number) {
    if (!number.grouped && number.decimals == 0)
        return QString();
    // The usual ones without building them.
    static const QString usual[2][5] = {
        {QString(), QStringLiteral("0.0"), QStringLiteral("0.00"), QStringLiteral("0.000"), QStringLiteral("0.0000")},
        {QStringLiteral("#,##0"), QStringLiteral("#,##0.0"), QStringLiteral("#,##0.00"), QStringLiteral("#,##0.000"),
         QStringLiteral("#,##0.0000")}};
    // For example, grouped with 2 decimals gives "#,##0.00", and ungrouped with 1 decimal gives
    // "0.0".
    if (number.decimals >= 0 && number.decimals < 5)
        return usual[number.grouped ? 1 : 0][number.decimals];
    // Six decimals, ungrouped, build "0.000000".
    QString format = number.grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (number.decimals > 0)
        format += u'.' + QString(number.decimals, u'0');
    return format;
}

// This builds the default locale on every call; callers with many cells use the overload that
// takes a locale.
CellValue ToCellValue(const QString &text, int alignCode) { return ToCellValue(text, alignCode, QLocale()); }

CellValue ToCellValue(const QString &text, int alignCode, const QLocale &locale) {
    CellValue value;
    NumberText number;
    if (readNumberText(text, &number, locale)) {
        // The number as written, not as "," dropped and "." read would make it.
        if (alignCode == gridalign::Right) {
            value.kind = CellValue::Number;
            value.number = number.value;
            value.numberFormat = numberFormatFor(number);
            return value;
        }
    } else if (alignCode != gridalign::Right && text.size() == 10 && text.contains(QLatin1Char('-'))) {
        QDate date = plainDayFirst(text);
        // Text that is not a plain dd-mm-yyyy date is handed to the general date reader.
        if (!date.isValid())
            date = text::readDate(text);
        // Dates before 1900 stay text.
        if (date.isValid() && date.year() >= 1900) {
            value.kind = CellValue::Date;
            value.date = date;
            return value;
        }
    }
    value.text = text;
    // Only CR LF pairs are changed; a lone CR stays.
    if (value.text.contains(QLatin1Char('\r')))
        value.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.wrap = value.text.contains(QLatin1Char('\n'));
    return value;
}

} // namespace zp::printing
