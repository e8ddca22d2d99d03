#include "printing/preview/workbookwriter.h"

#include "platform/core/log.h"
#include "platform/fs/files.h"
#include "printing/engine/textmetrics.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace zp::printing {

namespace {

constexpr int SizedColumns = 26; // A:Z
constexpr double DefaultFontSize = 11;

void fail(WorkbookError *error, int number, const QString &description) {
    if (error)
        *error = {number, description};
}

void failLibrary(WorkbookError *error, lxw_error number) {
    fail(error, int(number), QString::fromUtf8(lxw_strerror(number)));
}

// Our own file steps fail as the library's "creating the file" does, with the system's reason.
void failFile(WorkbookError *error, const QString &what) {
    fail(error, int(LXW_ERROR_CREATING_XLSX_FILE),
         QString::fromUtf8(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE)) + QStringLiteral(" (") + what +
             QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
}

// A new empty file beside the target, hidden, with the mode a new file gets
// (or the target's own, when there is one).
QString createTemporary(const QString &target, WorkbookError *error) {
    const QFileInfo info(target);
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    struct stat existing {};
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path =
            base + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp");
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            failFile(error, path);
            return QString();
        }
        if (replacing && S_ISREG(existing.st_mode))
            ::fchmod(fd, existing.st_mode & 07777);
        ::close(fd);
        return path;
    }
    errno = EEXIST;
    failFile(error, base);
    return QString();
}

void removeTemporary(const QString &path) {
    QString why;
    if (!fs::removeFile(path, &why))
        log::warning(zpPrinting(), QStringLiteral("Workbook: temporary file not removed: ") + why);
}

bool syncFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

struct FormatKey {
    QString fontName;
    int fontSize = 0;
    bool bold = false, italic = false, underline = false;
    int align = 0;
    bool date = false, wrap = false;
    bool operator==(const FormatKey &) const = default;
};

size_t qHash(const FormatKey &k, size_t seed = 0) {
    return qHashMulti(seed, k.fontName, k.fontSize, k.bold, k.italic, k.underline, k.align, k.date, k.wrap);
}

// One format for each combination of font, alignment, date and wrapping.
class Formats {
public:
    explicit Formats(lxw_workbook *workbook) : m_workbook(workbook) {}

    lxw_format *get(const GridCell &cell, bool date, bool wrap) {
        const FormatKey key{cell.fontName,  cell.fontSize, cell.bold, cell.italic,
                            cell.underline, cell.align,    date,      wrap};
        if (const auto it = m_formats.constFind(key); it != m_formats.constEnd())
            return *it;
        lxw_format *format = workbook_add_format(m_workbook);
        if (!format)
            return nullptr;
        if (!cell.fontName.isEmpty())
            format_set_font_name(format, cell.fontName.toUtf8().constData());
        if (cell.fontSize > 0)
            format_set_font_size(format, cell.fontSize);
        if (cell.bold)
            format_set_bold(format);
        if (cell.italic)
            format_set_italic(format);
        if (cell.underline)
            format_set_underline(format, LXW_UNDERLINE_SINGLE);
        switch (cell.align) {
        case gridalign::Left: format_set_align(format, LXW_ALIGN_LEFT); break;
        case gridalign::Right: format_set_align(format, LXW_ALIGN_RIGHT); break;
        case gridalign::Centre: format_set_align(format, LXW_ALIGN_CENTER); break;
        default: break;
        }
        if (date)
            format_set_num_format(format, "dd-mm-yyyy");
        if (wrap)
            format_set_text_wrap(format);
        m_formats.insert(key, format);
        return format;
    }

private:
    lxw_workbook *m_workbook;
    QHash<FormatKey, lxw_format *> m_formats;
};

// The widest line of each column, in twips, in each cell's font. A line is as
// wide as the advances of its characters (kerning left out), remembered per font.
class ColumnWidths {
public:
    void add(int column, const GridCell &cell, const QString &shown) {
        if (column > SizedColumns || shown.isEmpty())
            return;
        FontSpec spec;
        if (!cell.fontName.isEmpty())
            spec.name = cell.fontName;
        spec.size = cell.fontSize > 0 ? cell.fontSize : DefaultFontSize;
        spec.bold = cell.bold;
        spec.italic = cell.italic;
        spec.underline = cell.underline;
        Advances &advances = advancesOf(spec);
        double &widest = m_widest[std::size_t(column - 1)];
        double line = 0;
        for (const QChar ch : shown) {
            if (ch == QLatin1Char('\n')) {
                widest = std::max(widest, line);
                line = 0;
            } else {
                line += advances.of(ch);
            }
        }
        widest = std::max(widest, line);
    }
    // Columns with text get a width; the others keep the default.
    lxw_error apply(lxw_worksheet *sheet) const {
        for (int c = 0; c < SizedColumns; ++c) {
            if (m_widest[std::size_t(c)] <= 0)
                continue;
            if (const lxw_error e = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                                         columnWidthFor(m_widest[std::size_t(c)]), nullptr);
                e != LXW_NO_ERROR)
                return e;
        }
        return LXW_NO_ERROR;
    }

private:
    struct Advances {
        explicit Advances(const QFont &font) : metrics(font) { latin.fill(-1); }
        double of(QChar ch) {
            const char16_t code = ch.unicode();
            double *known = code < latin.size() ? &latin[code] : nullptr;
            if (known && *known >= 0)
                return *known;
            if (!known) {
                if (const auto it = others.constFind(code); it != others.constEnd())
                    return *it;
            }
            const double advance = metrics.horizontalAdvance(ch);
            if (known)
                *known = advance;
            else
                others.insert(code, advance);
            return advance;
        }
        QFontMetricsF metrics;
        std::array<double, 256> latin;
        QHash<char16_t, double> others;
    };
    Advances &advancesOf(const FontSpec &spec) {
        if (m_last && m_lastSpec == spec)
            return *m_last;
        const QString key = spec.name + QLatin1Char('\x1f') + QString::number(spec.size) +
                            QLatin1Char(spec.bold ? 'b' : '-') + QLatin1Char(spec.italic ? 'i' : '-');
        auto it = m_fonts.find(key);
        if (it == m_fonts.end())
            it = m_fonts.emplace(key, std::make_unique<Advances>(layoutFont(spec))).first;
        m_last = it->second.get();
        m_lastSpec = spec;
        return *m_last;
    }

    std::map<QString, std::unique_ptr<Advances>> m_fonts;
    Advances *m_last = nullptr;
    FontSpec m_lastSpec;
    double m_widest[SizedColumns] = {};
};

// Fills the sheet; LXW_NO_ERROR or the first error of the library.
lxw_error fillSheet(lxw_workbook *workbook, lxw_worksheet *sheet, const GridLayout &grid,
                    const std::function<void(qint64)> &progress) {
    Formats formats(workbook);
    ColumnWidths widths;
    qint64 done = 0;
    for (int r = 1; r <= grid.rows; ++r) {
        for (int c = 1; c <= grid.columns; ++c) {
            const GridCell &cell = grid.at(r, c);
            if (!cell.hasItem)
                continue;
            const CellValue value = ToCellValue(cell.text, cell.align);
            lxw_format *format = formats.get(cell, value.kind == CellValue::Date, value.wrap);
            const lxw_row_t row = lxw_row_t(r - 1);
            const lxw_col_t col = lxw_col_t(c - 1);
            lxw_error e = LXW_NO_ERROR;
            switch (value.kind) {
            case CellValue::Number: e = worksheet_write_number(sheet, row, col, value.number, format); break;
            case CellValue::Date: {
                lxw_datetime when = {value.date.year(), value.date.month(), value.date.day(), 0, 0, 0};
                e = worksheet_write_datetime(sheet, row, col, &when, format);
                break;
            }
            case CellValue::Text:
                e = value.text.isEmpty()
                        ? worksheet_write_blank(sheet, row, col, format)
                        : worksheet_write_string(sheet, row, col, value.text.toUtf8().constData(), format);
                break;
            }
            if (e != LXW_NO_ERROR)
                return e;
            widths.add(c, cell, value.kind == CellValue::Text ? value.text : cell.text.trimmed());
        }
        done += grid.columns;
        if (progress)
            progress(done);
    }
    return widths.apply(sheet);
}

} // namespace

double columnWidthFor(double twips) {
    // Pixels at 96 dpi plus the cell's margins; the sheet's default font has
    // 7-pixel digits and a column of w characters is 7 w + 5 pixels wide.
    const double pixels = std::ceil(twips / 15.0) + 7;
    return pixels < 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
}

bool writeWorkbook(const QString &path, const GridLayout &grid, const std::function<void(qint64)> &progress,
                   WorkbookError *error) {
    const QString temporary = createTemporary(path, error);
    if (temporary.isEmpty())
        return false;
    lxw_workbook *workbook = workbook_new(QFile::encodeName(temporary).constData());
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
    if (!sheet) {
        if (workbook)
            lxw_workbook_free(workbook);
        removeTemporary(temporary);
        failLibrary(error, LXW_ERROR_MEMORY_MALLOC_FAILED);
        return false;
    }
    if (const lxw_error e = fillSheet(workbook, sheet, grid, progress); e != LXW_NO_ERROR) {
        lxw_workbook_free(workbook);
        removeTemporary(temporary);
        failLibrary(error, e);
        return false;
    }
    if (const lxw_error e = workbook_close(workbook); e != LXW_NO_ERROR) {
        removeTemporary(temporary);
        failLibrary(error, e);
        return false;
    }
    if (!syncFile(temporary)) {
        failFile(error, temporary);
        removeTemporary(temporary);
        return false;
    }
    // Replaces the target at once; until here an earlier file is untouched.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        failFile(error, path);
        removeTemporary(temporary);
        return false;
    }
    QString why;
    if (!fs::syncFolder(QFileInfo(path).absolutePath(), &why))
        log::warning(zpPrinting(), QStringLiteral("Workbook: folder not synced: ") + why);
    return true;
}

} // namespace zp::printing
