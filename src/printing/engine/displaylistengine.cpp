/*
 * Records every drawing call as an item on an in-memory list of pages, in twips, and later replays
 * those pages onto a printer or a PDF file through renderPage. startDoc opens a document with one
 * page; newPage and the page-breaking in paragraph add pages, firing page-ended and page-started
 * notifications around each break, and endDoc closes the document. While an overlay page number is
 * set, drawing goes to that earlier page instead of the last one. Text layout uses a cached
 * TextMetrics that is rebuilt whenever the font or line spacing changes. An attached view is told
 * when pages change and when the engine goes away, and find searches the recorded text in reading
 * order, remembering its last hit so it can resume.
 */
#include "printing/engine/displaylistengine.h"
#include "platform/fs/files.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/color.h"
#include "platform/ui/dialogs.h"
#include "printing/engine/renderpage.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace zp::printing {

namespace {

// Raised when a call needs a page but no document is open and no overlay page is set.
[[noreturn]] void throwNoDocument() { throw Error(errors::InvalidProcedureCall); }

// Codes at or above JustTop are justified (horizontal 3, vertical counted from JustTop); below
// that, a code is a 3-by-3 grid read row by row, so code 5 gives column 5 % 3 = 2 (right) and row
// 5 / 3 = 1 (bottom).
int horizontalOf(int alignCode) { return alignCode >= align::JustTop ? 3 : alignCode % 3; }
// 0 top, 1 bottom, 2 middle
int verticalOf(int alignCode) { return alignCode >= align::JustTop ? alignCode - align::JustTop : alignCode / 3; }

// Measures text as it is drawn, with each space widened by wordSpacing, so hit rectangles line up
// on justified lines.
double advanceWithSpacing(const QFontMetricsF &fm, const QString &text, double wordSpacing) {
    return fm.horizontalAdvance(text) + (wordSpacing != 0 ? text.count(QLatin1Char(' ')) * wordSpacing : 0);
}

// A page layout of exactly the page's size, with no margins.
QPageLayout layoutFor(const Page &page) {
    // A page wider than it is tall is described as a portrait size plus landscape orientation; for
    // example, 16838 x 11906 twips becomes 11906 x 16838 in landscape.
    const bool landscape = page.width > page.height;
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    // Dividing by 1440 converts twips to inches; ExactMatch keeps the custom size instead of
    // snapping it to a standard paper.
    const QPageSize size(portrait / 1440.0, QPageSize::Inch, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Draws the pages on a paged device, each on its own page layout.
template <typename Device>
bool paintPages(Device &device, const std::vector<Page> &pages, QString *error) {
    // With no pages, the call fails with a message rather than starting an empty job.
    if (pages.empty()) {
        if (error)
            *error = QStringLiteral("O documento não tem páginas.");
        return false;
    }
    // The first page's layout is set before painter.begin, because begin starts that first page.
    device.setPageLayout(layoutFor(pages.front()));
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("Não foi possível começar a impressão.");
        return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // Each later page gets its own layout before newPage, so page sizes and orientations
            // can differ within one job.
            device.setPageLayout(layoutFor(pages[i]));
            if (!device.newPage()) {
                if (error)
                    *error = QStringLiteral("Não foi possível começar a página %1.").arg(i + 1);
                painter.end();
                return false;
            }
        }
        // The transform is reset for each page so the scale does not compound; the scale maps
        // twips to the device's logical resolution.
        painter.resetTransform();
        painter.scale(twipsScale(device.logicalDpiX()), twipsScale(device.logicalDpiY()));
        renderPage(painter, pages[i]);
    }
    // The painter's end result is whether the whole job finished.
    return painter.end();
}

} // namespace

DisplayListEngine::DisplayListEngine() = default;

// Lets the view drop its pointer to this engine before the engine is destroyed.
DisplayListEngine::~DisplayListEngine() {
    if (m_view)
        m_view->engineGone();
}

// Rejects NaN and infinities and returns finite values unchanged, so it can wrap an expression
// inline.
double DisplayListEngine::checked(double value) {
    if (!std::isfinite(value))
        throwInvalidValue();
    return value;
}

// During an overlay this is the overlay page; otherwise it is the last page.
int DisplayListEngine::currentPage() const { return m_overlayPage > 0 ? m_overlayPage : pageCount(); }

void DisplayListEngine::stateChanged(EngineProperty which) {
    if (!m_view)
        return;
    // Only preview page, zoom and zoom-mode changes repaint the view, and the pointer change has
    // its own hook; other properties are ignored.
    switch (which) {
    case EngineProperty::PreviewPage:
    case EngineProperty::Zoom:
    case EngineProperty::ZoomMode: m_view->pagesChanged(); break;
    case EngineProperty::MousePointer: m_view->pointerChanged(); break;
    default: break;
    }
}

// Without a view, the fitted zoom is 100.
int DisplayListEngine::fittedZoom(int mode) const { return m_view ? m_view->fittedZoom(mode) : 100; }

std::shared_ptr<const TextMetrics> DisplayListEngine::metrics() const {
    const double spacing = state().lineSpacingTwips;
    // The cache is rebuilt only when the font or line spacing differs; callers keep the returned
    // shared_ptr, so metrics they hold survive a later rebuild.
    if (!m_metrics || !(m_metricsFont == state().font) || m_metricsSpacing != spacing) {
        m_metrics = std::make_shared<const TextMetrics>(layoutFont(state().font), spacing);
        m_metricsFont = state().font;
        m_metricsSpacing = spacing;
    }
    return m_metrics;
}

// Wraps with width and indent 0, and the result is the widest of the resulting lines.
double DisplayListEngine::textWidth(const QString &text) const {
    const auto held = metrics();
    const TextMetrics &m = *held;
    double widest = 0;
    for (const WrappedLine &line : wrapText(text, 0, 0, m))
        widest = std::max(widest, line.width);
    return widest;
}

double DisplayListEngine::textHeight(const QString &text) const {
    const auto held = metrics();
    const TextMetrics &m = *held;
    // Height is the line count times the pitch; for example, 3 lines at a pitch of 240 give 720.
    return double(wrapText(text, 0, 0, m).size()) * m.linePitch();
}

double DisplayListEngine::paragraphHeight() const {
    const auto held = metrics();
    const TextMetrics &m = *held;
    // Measures the state's paragraphToMeasure between the margins; the floor of 1 keeps the width
    // positive when the margins exceed the page.
    const double width = std::max(1.0, state().pageWidth - state().marginLeft - state().marginRight);
    return double(wrapText(state().paragraphToMeasure, width, state().indentFirst, m).size()) * m.linePitch();
}

PenSpec DisplayListEngine::currentPen() const {
    return {ui::toQColor(state().penColor), state().penStyle, state().penWidth};
}

BrushSpec DisplayListEngine::currentBrush() const { return {ui::toQColor(state().brushColor), state().brushStyle}; }

// Drawing targets the overlay page if it exists, else the last page of an open document; otherwise
// there is no target.
Page *DisplayListEngine::target() {
    if (m_overlayPage > 0 && m_overlayPage <= pageCount())
        return &m_pages[std::size_t(m_overlayPage - 1)];
    if (m_documentOpen && !m_pages.empty())
        return &m_pages.back();
    return nullptr;
}

Page &DisplayListEngine::targetOrThrow() {
    Page *page = target();
    if (!page)
        throwNoDocument();
    return *page;
}

void DisplayListEngine::addPage() {
    // A new page takes the page size currently in state, and the cursor goes to the top-left
    // margin corner.
    m_pages.push_back(Page{state().pageWidth, state().pageHeight, {}});
    placeAt(state().marginLeft, state().marginTop);
    if (m_view)
        m_view->pagesChanged();
    notifyPageCountChanged();
}

// Clears the previous document, the search hit and the preview page, and reports a count change
// only when pages existed; the document then opens on one page, followed by page-started.
void DisplayListEngine::startDoc() {
    m_overlayPage = 0;
    m_found = Hit{};
    setFoundRect({});
    const bool hadPages = !m_pages.empty();
    m_pages.clear();
    resetPreviewPage();
    if (hadPages)
        notifyPageCountChanged();
    m_documentOpen = true;
    addPage();
    notifyPageStarted();
}

void DisplayListEngine::endDoc() {
    if (!m_documentOpen)
        return;
    // The overlay is cleared before page-ended, so anything the handlers draw lands on the last
    // page.
    m_overlayPage = 0;
    notifyPageEnded();
    m_documentOpen = false;
    if (m_view)
        m_view->pagesChanged();
    notifyDocumentEnded();
}

void DisplayListEngine::newPage() {
    // Page breaks are refused during an overlay and outside a document.
    if (!m_documentOpen || m_overlayPage > 0)
        throwNoDocument();
    notifyPageEnded();
    addPage();
    notifyPageStarted();
}

void DisplayListEngine::emitLine(Page &page, const QString &text, const WrappedLine &line, const TextMetrics &m,
                                 double left, double available, double top, int alignCode) {
    // An empty line emits no item.
    if (line.length == 0)
        return;
    TextItem item;
    item.text = text.mid(line.start, line.length);
    item.font = m.font();
    item.colour = ui::toQColor(state().textColor);
    item.ascent = m.ascent();
    item.descent = m.descent();
    // The baseline sits one ascent below the line's top.
    item.baseline = top + m.ascent();
    item.width = line.width;
    // With no box width, alignment is measured against the line's own width, so the line stays at
    // left.
    if (available <= 0)
        available = line.width;
    switch (horizontalOf(alignCode)) {
    case 1: item.left = left + (available - line.width) / 2; break;
    case 2: item.left = left + available - line.width; break;
    // A justified line spreads its slack over its spaces, except on the last line of a hard line;
    // for example, available 5000, width 4400 and 3 blanks give a wordSpacing of 200 and a width
    // of 5000.
    case 3: {
        item.left = left;
        const auto blanks = item.text.count(QLatin1Char(' '));
        if (!line.lastOfHardLine && blanks > 0 && available > line.width) {
            item.wordSpacing = (available - line.width) / double(blanks);
            item.width = available;
        }
        break;
    }
    default: item.left = left; break;
    }
    page.items.emplace_back(std::move(item));
}

void DisplayListEngine::paragraph(const QString &text) {
    targetOrThrow();
    int pos = 0;
    bool firstLine = true;
    double pitch = 0;
    // Allowing pos to equal the size means empty text still makes one pass.
    while (pos <= int(text.size())) {
        // Called before each line is measured, so an observer can change state such as the font or
        // margins for that line.
        notifyLayoutLine();
        bool broken = false;
        for (;;) {
            pitch = metrics()->linePitch();
            // A line breaks to a new page when its pitch would pass the bottom margin, with 0.01
            // twip of tolerance; overlays never break.
            if (m_overlayPage > 0 || broken ||
                state().currentY + pitch <= state().pageHeight - state().marginBottom + 0.01)
                break;
            // The page events fired by newPage may change the font, so the pitch is measured again
            // on the next pass.
            newPage();
            broken = true; // the first line after a break is placed even if it misfits
        }
        // Metrics are fetched after any break, so the line uses the font the page events left.
        const auto held = metrics();
        const TextMetrics &m = *held;
        // Only the first line takes the first-line indent.
        const double indent = firstLine ? state().indentFirst : 0;
        const double left = state().marginLeft + indent;
        const double available = std::max(1.0, state().pageWidth - state().marginRight - left);
        const WrappedLine line = nextLine(text, pos, available, m);
        emitLine(targetOrThrow(), text, line, m, left, available, state().currentY, state().textAlign);
        placeAt(state().currentX, state().currentY + m.linePitch());
        pitch = m.linePitch();
        pos = line.next;
        firstLine = false;
    }
    // After the last line, the cursor returns to the left margin and moves down one further pitch.
    placeAt(state().marginLeft, state().currentY + pitch);
}

void DisplayListEngine::textBox(const QString &text, double left, double top, double width, double height, bool fill) {
    checked(left), checked(top), checked(width), checked(height);
    Page &page = targetOrThrow();
    // The fill rectangle is recorded before the text items.
    if (fill)
        page.items.emplace_back(RectItem{QRectF(left, top, width, height), 0, 0, currentPen(), currentBrush(), false});
    const auto held = metrics();
    const TextMetrics &m = *held;
    const std::vector<WrappedLine> lines = wrapText(text, width, 0, m);
    const double total = double(lines.size()) * m.linePitch();
    double y = top;
    // Vertical alignment places the block; for example, a height of 1000 holding 3 lines at 240
    // (720) centres with y = top + 140. Lines are emitted even past the box's bottom.
    switch (verticalOf(state().textAlign)) {
    case 1: y = top + height - total; break;
    case 2: y = top + (height - total) / 2; break;
    default: break;
    }
    for (const WrappedLine &line : lines) {
        emitLine(page, text, line, m, left, width, y, state().textAlign);
        y += m.linePitch();
    }
}

void DisplayListEngine::drawLine(double x1, double y1, double x2, double y2) {
    checked(x1), checked(y1), checked(x2), checked(y2);
    targetOrThrow().items.emplace_back(LineItem{QPointF(x1, y1), QPointF(x2, y2), currentPen()});
}

void DisplayListEngine::drawRectangle(double left, double top, double right, double bottom, double corner1,
                                      double corner2) {
    checked(left), checked(top), checked(right), checked(bottom), checked(corner1), checked(corner2);
    // Normalising lets callers give the corners in any order; corner radii are taken as absolute
    // values.
    const QRectF rect = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
    targetOrThrow().items.emplace_back(
        RectItem{rect, std::abs(corner1), std::abs(corner2), currentPen(), currentBrush(), true});
}

void DisplayListEngine::drawCircle(double x, double y, double radius) {
    checked(x), checked(y), checked(radius);
    targetOrThrow().items.emplace_back(CircleItem{QPointF(x, y), std::abs(radius), currentPen(), currentBrush()});
}

void DisplayListEngine::drawPicture(const QImage &picture, double x, double y, std::optional<double> width,
                                    std::optional<double> height, int alignment, double shade) {
    checked(x), checked(y), checked(shade);
    // Width and height must be given together or not at all.
    if (width.has_value() != height.has_value())
        throwInvalidValue();
    Page &page = targetOrThrow();
    // A null picture records nothing, but a page is still required.
    if (picture.isNull())
        return;
    // The picture's own size, from its resolution (96 dpi when it has none).
    const double dpmX = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 96 / 0.0254;
    // Pixels over dots per metre gives metres, and /0.0254*1440 gives twips; for example, 960 px
    // at 96 dpi makes 14400 twips.
    const double naturalW = picture.width() / dpmX / 0.0254 * 1440;
    const double naturalH = picture.height() / dpmY / 0.0254 * 1440;
    const double boxW = width ? checked(*width) : naturalW;
    const double boxH = height ? checked(*height) : naturalH;
    QRectF target(x, y, boxW, boxH);
    // An alignment in the LeftTop..RightMiddle range fits the picture inside the box at its own
    // aspect ratio; any other alignment stretches it to the box. For example, a 2000x1000 box
    // holding a 1000x1000 picture, centred, gives 1000x1000 at x + 500.
    if (alignment >= align::LeftTop && alignment <= align::RightMiddle && naturalW > 0 && naturalH > 0) {
        const double scale = std::min(std::abs(boxW) / naturalW, std::abs(boxH) / naturalH);
        const double w = naturalW * scale, h = naturalH * scale;
        double left = x, top = y;
        switch (horizontalOf(alignment)) {
        case 1: left = x + (boxW - w) / 2; break;
        case 2: left = x + boxW - w; break;
        default: break;
        }
        switch (verticalOf(alignment)) {
        case 1: top = y + boxH - h; break;
        case 2: top = y + (boxH - h) / 2; break;
        default: break;
        }
        target = QRectF(left, top, w, h);
    }
    // Any non-zero shade draws the picture at half opacity.
    page.items.emplace_back(PictureItem{picture, target, shade != 0 ? 0.5 : 1.0});
}

void DisplayListEngine::startOverlay(int page, bool keep) {
    // Only keep = true is accepted, and the page must already exist.
    if (!keep || page < 1 || page > pageCount())
        throwInvalidValue();
    m_overlayPage = page;
}

void DisplayListEngine::endOverlay() {
    m_overlayPage = 0;
    if (m_view)
        m_view->pagesChanged();
}

int DisplayListEngine::find(const QString &text, bool matchCase, int firstPage, int lastPage,
                            const QVariant &position) {
    // The old hit is cleared first, so a failed search leaves no highlight.
    const Hit previous = m_found;
    m_found = Hit{};
    setFoundRect({});
    const int first = std::max(1, firstPage);
    const int last = std::min(pageCount(), lastPage);
    if (text.isEmpty() || first > last)
        return -1;
    bool numeric = false;
    const double from = position.isValid() ? position.toDouble(&numeric) : 0;
    // A position that is missing, non-numeric or not finite means the search starts from the top.
    const double start = numeric && std::isfinite(from) ? from : 0;
    // Where the search starts on the first page: after the last hit, or at
    // the first line whose top is not above the position.
    const bool resume =
        start != 0 && previous.page >= first && previous.page <= last && std::abs(start - previous.rect.bottom()) < 0.5;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;

    // Giving back the previous hit's bottom (within 0.5 twip) resumes right after that hit, so
    // repeated calls step through the matches.
    for (int p = resume ? previous.page : first; p <= last; ++p) {
        const Page &page = m_pages[std::size_t(p - 1)];
        std::vector<int> order;
        for (int i = 0; i < int(page.items.size()); ++i)
            if (std::holds_alternative<TextItem>(page.items[std::size_t(i)]))
                order.push_back(i);
        auto topOf = [&page](int i) {
            const auto &t = std::get<TextItem>(page.items[std::size_t(i)]);
            return t.baseline - t.ascent;
        };
        // Orders text items in reading order: tops within 0.5 twip count as one line, then left to
        // right; the stable sort keeps recording order for ties.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const double ta = topOf(a), tb = topOf(b);
            if (std::abs(ta - tb) > 0.5)
                return ta < tb;
            return std::get<TextItem>(page.items[std::size_t(a)]).left <
                   std::get<TextItem>(page.items[std::size_t(b)]).left;
        });
        // On the resumed page, items are skipped up to the previous hit's item, which is then
        // searched from just past the previous match.
        bool passed = !(resume && p == previous.page);
        for (int index : order) {
            const auto &item = std::get<TextItem>(page.items[std::size_t(index)]);
            int offset = 0;
            if (!passed) {
                if (index != previous.item)
                    continue;
                passed = true;
                offset = previous.offset + previous.length;
            } else if (!resume && p == first && start != 0 && topOf(index) < start - 0.5) {
                continue;
            }
            const auto hit = item.text.indexOf(text, offset, cs);
            if (hit < 0)
                continue;
            // The hit rectangle runs from the prefix advance to the advance including the match,
            // vertically from ascent to descent.
            const QFontMetricsF fm(item.font);
            const double x0 = item.left + advanceWithSpacing(fm, item.text.left(hit), item.wordSpacing);
            const double x1 = item.left + advanceWithSpacing(fm, item.text.left(hit + text.size()), item.wordSpacing);
            m_found = Hit{p, index, int(hit), int(text.size()),
                          QRectF(QPointF(x0, item.baseline - item.ascent), QPointF(x1, item.baseline + item.descent))};
            setFoundRect(m_found.rect);
            return p;
        }
    }
    return -1;
}

void DisplayListEngine::scrollIntoView(double left, double top, double right, double bottom) {
    if (m_view)
        m_view->scrollTo(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
}

void DisplayListEngine::refresh() {
    if (m_view)
        m_view->pagesChanged();
}

// Unlike endDoc, this discards everything without any page-ended or document-ended notification.
void DisplayListEngine::cleanUp() {
    const bool hadPages = !m_pages.empty();
    m_pages.clear();
    m_documentOpen = false;
    m_overlayPage = 0;
    m_found = Hit{};
    setFoundRect({});
    resetPreviewPage();
    if (m_view)
        m_view->pagesChanged();
    if (hadPages)
        notifyPageCountChanged();
}

bool DisplayListEngine::printTo(QPrinter &printer, QString *error) {
    // Full-page mode puts the origin at the paper corner, matching the zero-margin layouts.
    printer.setFullPage(true);
    printer.setDocName(state().documentName);
    printer.setCreator(QStringLiteral("ZPontivo"));
    return paintPages(printer, m_pages, error);
}

bool DisplayListEngine::print(bool showOptions) {
    // Uses the assigned output printer if there is one; otherwise the named device, then the
    // system default, then the first installed printer.
    QPrinter *printer = m_outputPrinter;
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        QPrinterInfo info =
            state().deviceName.trimmed().isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(state().deviceName);
        if (info.isNull())
            info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            const QStringList names = QPrinterInfo::availablePrinterNames();
            if (names.isEmpty())
                throw Error(errors::PrinterError, QStringLiteral("Não há nenhuma impressora instalada."));
            info = QPrinterInfo::printerInfo(names.first());
        }
        own = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer = own.get();
    }
    if (showOptions) {
        QPrintDialog dialog(printer, m_view ? m_view->dialogParent() : nullptr);
        dialog.setObjectName(QStringLiteral("printOptions"));
        // Cancelling the options dialog is the only way this returns false; a failed print throws.
        if (ui::execDialog(dialog) != QDialog::Accepted)
            return false;
    }
    QString error;
    if (!printTo(*printer, &error))
        throw Error(errors::PrinterError, error);
    return true;
}

bool DisplayListEngine::writePdf(const QString &path, QString *error) {
    // On an open failure, the message tells a missing folder apart from a file that could not be
    // created.
    fs::SaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) {
            const QString folder = QFileInfo(path).absolutePath();
            const QString what = QFileInfo(folder).isDir()
                                     ? QStringLiteral("Não foi possível criar o ficheiro \"%1\".").arg(path)
                                     : QStringLiteral("A pasta \"%1\" não existe.").arg(folder);
            *error = errors::withDetail(what, file.errorString());
        }
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setTitle(state().documentName);
        writer.setCreator(QStringLiteral("ZPontivo"));
        // At 1440 dpi, one device unit is one twip.
        writer.setResolution(1440);
        if (!paintPages(writer, m_pages, error)) {
            // A failed render discards the partly written file instead of committing it.
            file.cancelWriting();
            return false;
        }
    }
    // The writer has gone out of scope before commit, so it no longer writes to the file.
    QString why;
    if (file.commit(&why))
        return true;
    if (error)
        *error = errors::withDetail(QStringLiteral("Não foi possível gravar o ficheiro \"%1\".").arg(path), why);
    return false;
}

void DisplayListEngine::attachView(EngineView *view) {
    // A view being replaced is told that the engine has gone.
    if (m_view && m_view != view)
        m_view->engineGone();
    m_view = view;
}

void DisplayListEngine::detachView(EngineView *view) {
    // A detach from a view that is not current is ignored.
    if (m_view == view)
        m_view = nullptr;
}

} // namespace zp::printing
