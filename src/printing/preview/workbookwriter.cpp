#include "printing/preview/workbookwriter.h"

#include "platform/core/cnumeric.h"
#include "platform/error.h"
#include "platform/fs/files.h"
#include "printing/engine/textmetrics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <vector>
#include <xlsxwriter.h>

namespace zp::printing {

namespace {

constexpr int SizedColumns = 26; // A:Z
constexpr double DefaultFontSize = 11;
constexpr double MaxColumnWidth = 100; // characters

// The library's error numbers in Portuguese, one for each number of lxw_error.
constexpr const char *LibraryErrorTexts[] = {
    "Sem erro",
    "Memória insuficiente",
    "Não foi possível criar o ficheiro do livro, em geral por falta de permissão",
    "Não foi possível criar um ficheiro temporário ao montar o livro",
    "Não foi possível ler um ficheiro temporário ao montar o livro",
    "Erro de ficheiro ao comprimir o livro",
    "Parâmetro inválido ao comprimir o livro",
    "Ficheiro comprimido inválido (pode ser preciso o formato ZIP64)",
    "Erro interno ao comprimir o livro",
    "Não foi possível juntar uma parte ao ficheiro do livro",
    "Não foi possível fechar o ficheiro do livro",
    "Funcionalidade não suportada nesta configuração",
    "Parâmetro nulo ignorado",
    "Parâmetro inválido",
    "O nome da folha excede o limite de 31 caracteres",
    "O nome da folha não pode conter os caracteres [ ] : * ? / \\",
    "O nome da folha não pode começar nem acabar com apóstrofo",
    "O nome da folha já está a ser usado",
    "O parâmetro excede o limite de 32 caracteres",
    "O parâmetro excede o limite de 128 caracteres",
    "O parâmetro excede o limite de 255 caracteres",
    "O texto de uma célula excede o limite de 32 767 caracteres",
    "Índice interno de um texto não encontrado",
    "Linha ou coluna fora dos limites da folha",
    "A hiperligação excede o comprimento máximo de 2079 caracteres",
    "Excedido o número máximo de 65 530 hiperligações numa folha",
    "Não foi possível ler as dimensões ou a resolução da imagem",
};
static_assert(std::size(LibraryErrorTexts) == LXW_MAX_ERRNO, "a Portuguese text for every error of the library");

void fail(WorkbookError *error, int number, const QString &detail) {
    if (error)
        *error = {number, libraryErrorDescription(number) + QStringLiteral(" (") + detail + QLatin1Char(')')};
}

void failLibrary(WorkbookError *error, lxw_error number) {
    fail(error, int(number), QString::fromUtf8(lxw_strerror(number)));
}

// The system's error that ends why, the text the file layer gives
// ("\"/a/b\": No such file or directory", or the system's text alone),
// among those said in our own words; 0 for any other.
int systemErrorOf(const QString &why) {
    for (const int err : {ENOENT, ENOTDIR, EACCES, EPERM, EROFS, ENOSPC, EDQUOT})
        if (why.endsWith(errors::systemText(err)))
            return err;
    return 0;
}

// What err means for a new file in folder, in our own words ("" for none).
QString createReason(const QString &folder, int err) {
    switch (err) {
    case ENOENT: return QStringLiteral("a pasta \"%1\" não existe").arg(folder);
    case ENOTDIR: return QStringLiteral("\"%1\" não é uma pasta").arg(folder);
    case EACCES:
    case EPERM: return QStringLiteral("sem permissão para criar ficheiros na pasta \"%1\"").arg(folder);
    case EROFS: return QStringLiteral("a pasta \"%1\" está num disco só de leitura").arg(folder);
    case ENOSPC:
    case EDQUOT: return QStringLiteral("não há espaço no disco da pasta \"%1\"").arg(folder);
    default: return QString();
    }
}

// The library's number for "creating the file", with why the file at path
// could not be made (reason, or else the file named) and the system's text
// in brackets.
void failCreate(WorkbookError *error, const QString &path, const QString &reason, const QString &why) {
    if (!error)
        return;
    const QString lead = QStringLiteral("Não foi possível criar o ficheiro do livro");
    *error = {int(LXW_ERROR_CREATING_XLSX_FILE),
              errors::withDetail(reason.isEmpty() ? QStringLiteral("%1 \"%2\"").arg(lead, path)
                                                  : lead + QStringLiteral(": ") + reason,
                                 why)};
}

// Our own file steps fail as the library's "creating the file" does,
// described from the system's error the file layer gives.
void failFile(WorkbookError *error, const QString &path, const QString &why) {
    failCreate(error, path, createReason(QFileInfo(path).absolutePath(), systemErrorOf(why)), why);
}

struct FormatKey {
    QString fontName;
    int fontSize = 0;
    bool bold = false, italic = false, underline = false;
    int align = 0;
    bool date = false, wrap = false;
    QString numberFormat;
    bool operator==(const FormatKey &) const = default;
};

// Equal texts; the names of a grid's cells mostly share one text, so compared at once.
bool sameText(const QString &a, const QString &b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

size_t qHash(const FormatKey &k, size_t seed = 0) {
    return qHashMulti(seed, k.fontName, k.fontSize, k.bold, k.italic, k.underline, k.align, k.date, k.wrap,
                      k.numberFormat);
}

// One format for each combination of font, alignment, date, wrapping and number format.
class Formats {
public:
    explicit Formats(lxw_workbook *workbook) : m_workbook(workbook) {}

    lxw_format *get(const GridCell &cell, const CellValue &value) {
        const bool date = value.kind == CellValue::Date, wrap = value.wrap;
        // The cells of a column mostly share a few formats: its recent ones first.
        Recent *recent = nullptr;
        if (cell.column >= 1 && cell.column <= RememberedColumns) {
            if (m_recent.size() < std::size_t(cell.column))
                m_recent.resize(std::size_t(cell.column));
            recent = &m_recent[std::size_t(cell.column - 1)];
            for (const Last &last : recent->formats)
                if (last.format && matches(last.key, cell, date, wrap, value.numberFormat))
                    return last.format;
        }
        FormatKey key{cell.fontName, cell.fontSize, cell.bold, cell.italic,       cell.underline,
                      cell.align,    date,          wrap,      value.numberFormat};
        lxw_format *format = find(key);
        if (recent && format) {
            recent->formats[recent->next] = {std::move(key), format};
            recent->next = (recent->next + 1) % int(recent->formats.size());
        }
        return format;
    }

private:
    static constexpr int RememberedColumns = 256;
    struct Last {
        FormatKey key;
        lxw_format *format = nullptr;
    };
    struct Recent {
        std::array<Last, 4> formats;
        int next = 0;
    };

    // The key of cell with these value's fields; the numbers before the texts.
    static bool matches(const FormatKey &key, const GridCell &cell, bool date, bool wrap, const QString &numberFormat) {
        return key.fontSize == cell.fontSize && key.bold == cell.bold && key.italic == cell.italic &&
               key.underline == cell.underline && key.align == cell.align && key.date == date && key.wrap == wrap &&
               sameText(key.numberFormat, numberFormat) && sameText(key.fontName, cell.fontName);
    }

    lxw_format *find(const FormatKey &key) {
        if (const auto it = m_formats.constFind(key); it != m_formats.constEnd())
            return *it;
        const bool date = key.date, wrap = key.wrap;
        lxw_format *format = workbook_add_format(m_workbook);
        if (!format)
            return nullptr;
        if (!key.fontName.isEmpty())
            format_set_font_name(format, key.fontName.toUtf8().constData());
        if (key.fontSize > 0)
            format_set_font_size(format, key.fontSize);
        if (key.bold)
            format_set_bold(format);
        if (key.italic)
            format_set_italic(format);
        if (key.underline)
            format_set_underline(format, LXW_UNDERLINE_SINGLE);
        switch (key.align) {
        case gridalign::Left: format_set_align(format, LXW_ALIGN_LEFT); break;
        case gridalign::Right: format_set_align(format, LXW_ALIGN_RIGHT); break;
        case gridalign::Centre: format_set_align(format, LXW_ALIGN_CENTER); break;
        default: break;
        }
        if (date)
            format_set_num_format(format, "dd-mm-yyyy");
        else if (!key.numberFormat.isEmpty())
            format_set_num_format(format, key.numberFormat.toLatin1().constData());
        if (wrap)
            format_set_text_wrap(format);
        m_formats.insert(key, format);
        return format;
    }

    lxw_workbook *m_workbook;
    QHash<FormatKey, lxw_format *> m_formats;
    std::vector<Recent> m_recent;
};

// The widest line of each column, in twips, in each cell's font. A line is as
// wide as the advances of its characters (kerning left out), remembered per font.
class ColumnWidths {
public:
    void add(int column, const GridCell &cell, QStringView shown) {
        if (column > SizedColumns || shown.isEmpty())
            return;
        Advances &advances = advancesOf(cell);
        double &widest = m_widest[std::size_t(column - 1)];
        double line = 0;
        for (const QChar ch : shown) {
            // Known Latin-1 advances straight from the table; all else, a line break included, below.
            if (const char16_t code = ch.unicode(); code < advances.latin.size() && advances.latin[code] > 0) {
                line += advances.latin[code];
            } else if (ch == QLatin1Char('\n')) {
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
    // The advances of the cell's font; the last one again while the cells keep their font.
    Advances &advancesOf(const GridCell &cell) {
        if (m_last && m_lastFont.fontSize == cell.fontSize && m_lastFont.bold == cell.bold &&
            m_lastFont.italic == cell.italic && m_lastFont.underline == cell.underline &&
            sameText(m_lastFont.fontName, cell.fontName))
            return *m_last;
        FontSpec spec;
        if (!cell.fontName.isEmpty())
            spec.name = cell.fontName;
        spec.size = cell.fontSize > 0 ? cell.fontSize : DefaultFontSize;
        spec.bold = cell.bold;
        spec.italic = cell.italic;
        spec.underline = cell.underline;
        const QString key = spec.name + QLatin1Char('\x1f') + QString::number(spec.size) +
                            QLatin1Char(spec.bold ? 'b' : '-') + QLatin1Char(spec.italic ? 'i' : '-');
        auto it = m_fonts.find(key);
        if (it == m_fonts.end())
            it = m_fonts.emplace(key, std::make_unique<Advances>(layoutFont(spec))).first;
        m_last = it->second.get();
        m_lastFont.fontName = cell.fontName;
        m_lastFont.fontSize = cell.fontSize;
        m_lastFont.bold = cell.bold;
        m_lastFont.italic = cell.italic;
        m_lastFont.underline = cell.underline;
        return *m_last;
    }

    std::map<QString, std::unique_ptr<Advances>> m_fonts;
    Advances *m_last = nullptr;
    GridCell m_lastFont; // the font fields of the cell m_last was made for
    double m_widest[SizedColumns] = {};
};

// Fills the sheet; LXW_NO_ERROR or the first error of the library.
lxw_error fillSheet(lxw_workbook *workbook, lxw_worksheet *sheet, const GridLayout &grid,
                    const std::function<void(qint64)> &progress) {
    Formats formats(workbook);
    ColumnWidths widths;
    const QLocale locale;
    // Progress counts every cell of the rows done, as the grid shows them, in
    // steps of a 256th of the grid at least: finer ones would not show.
    const qint64 step = std::max<qint64>(1, qint64(grid.rows) * grid.columns / 256);
    qint64 shown = 0;
    int row = 0;
    for (const GridCell &cell : grid.cells) {
        if (cell.row != row && row > 0 && progress) {
            if (const qint64 done = qint64(row) * grid.columns; done - shown >= step) {
                progress(done);
                shown = done;
            }
        }
        row = cell.row;
        const CellValue value = ToCellValue(cell.text, cell.align, locale);
        lxw_format *format = formats.get(cell, value);
        const lxw_row_t r = lxw_row_t(cell.row - 1);
        const lxw_col_t c = lxw_col_t(cell.column - 1);
        lxw_error e = LXW_NO_ERROR;
        switch (value.kind) {
        case CellValue::Number: e = worksheet_write_number(sheet, r, c, value.number, format); break;
        case CellValue::Date: {
            int year = 0, month = 0, day = 0;
            value.date.getDate(&year, &month, &day); // one conversion for the three
            lxw_datetime when = {year, month, day, 0, 0, 0};
            e = worksheet_write_datetime(sheet, r, c, &when, format);
            break;
        }
        case CellValue::Text:
            e = value.text.isEmpty() ? worksheet_write_blank(sheet, r, c, format)
                                     : worksheet_write_string(sheet, r, c, value.text.toUtf8().constData(), format);
            break;
        }
        if (e != LXW_NO_ERROR)
            return e;
        widths.add(cell.column, cell,
                   value.kind == CellValue::Text ? QStringView(value.text) : QStringView(cell.text).trimmed());
    }
    if (row > 0 && progress)
        progress(qint64(grid.rows) * grid.columns);
    return widths.apply(sheet);
}

} // namespace

double columnWidthFor(double twips) {
    // Pixels at 96 dpi plus the cell's margins; the sheet's default font has
    // 7-pixel digits and a column of w characters is 7 w + 5 pixels wide.
    const double pixels = std::ceil(twips / 15.0) + 7;
    const double width = pixels < 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
    // A long text runs over its neighbours rather than stretch its column off the screen.
    return std::min(width, MaxColumnWidth);
}

QString sheetNameFor(const QString &documentName) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    const auto trimmed = [](QString name) {
        qsizetype from = 0, to = name.size();
        while (from < to && (name.at(from).isSpace() || name.at(from) == u'\''))
            ++from;
        while (to > from && (name.at(to - 1).isSpace() || name.at(to - 1) == u'\''))
            --to;
        return name.mid(from, to - from);
    };
    QString name = documentName;
    for (QChar &c : name)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = u' ';
    name = trimmed(name);
    if (name.size() > LXW_SHEETNAME_MAX) {
        // Whole characters: a surrogate pair is not split.
        const qsizetype cut =
            name.at(LXW_SHEETNAME_MAX - 1).isHighSurrogate() ? LXW_SHEETNAME_MAX - 1 : LXW_SHEETNAME_MAX;
        name = trimmed(name.left(cut));
    }
    return name.isEmpty() ? QStringLiteral("Folha1") : name;
}

QString libraryErrorDescription(int number) {
    if (number >= 0 && number < int(std::size(LibraryErrorTexts)))
        return QString::fromUtf8(LibraryErrorTexts[number]);
    return QStringLiteral("Erro desconhecido da biblioteca de livros");
}

bool writeWorkbook(const QString &path, const GridLayout &grid, const std::function<void(qint64)> &progress,
                   WorkbookError *error, const QString &documentName) {
    // The library opens its output by name: it gets the name of our own
    // descriptor of the save file's temporary, so it writes that very file.
    // Until commit() an earlier file at path is untouched.
    fs::SaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        failFile(error, path, out.errorString());
        return false;
    }
    QString why;
    const QByteArray name = QFile::encodeName(out.writerName(&why));
    if (name.isEmpty()) {
        failFile(error, path, why);
        return false;
    }
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    // The library writes values, widths and heights with printf: a dot
    // whatever the user's LC_NUMERIC, and the user's own forms again while
    // the progress is shown.
    const core::CNumericScope cNumbers;
    std::function<void(qint64)> shown;
    if (progress)
        shown = [&](qint64 done) {
            const core::CNumericScope::Pause users(cNumbers);
            progress(done);
        };
    lxw_workbook_options options = {};
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *workbook = workbook_new_opt(name.constData(), &options);
    QByteArray sheetName = sheetNameFor(documentName).toUtf8();
    if (workbook && workbook_validate_sheet_name(workbook, sheetName.constData()) != LXW_NO_ERROR)
        sheetName = "Folha1";
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook, sheetName.constData()) : nullptr;
    if (!sheet) {
        if (workbook)
            lxw_workbook_free(workbook);
        failLibrary(error, LXW_ERROR_MEMORY_MALLOC_FAILED);
        return false;
    }
    if (const lxw_error e = fillSheet(workbook, sheet, grid, shown); e != LXW_NO_ERROR) {
        lxw_workbook_free(workbook);
        failLibrary(error, e);
        return false;
    }
    // The library opens its file (our temporary, by its descriptor's name) as
    // it closes; a create that fails leaves the system's error in errno.
    errno = 0;
    if (const lxw_error e = workbook_close(workbook); e != LXW_NO_ERROR) {
        const int err = errno;
        if (e == LXW_ERROR_CREATING_XLSX_FILE && err != 0)
            failCreate(error, path, QString(), errors::systemText(err));
        else
            failLibrary(error, e);
        return false;
    }
    if (!out.adoptWritten(&why) || !out.commit(&why)) {
        failFile(error, path, why);
        return false;
    }
    return true;
}

} // namespace zp::printing
