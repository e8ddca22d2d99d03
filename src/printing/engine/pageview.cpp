/*
 * Shows the engine's pages in a scroll area. placedPages turns the engine's preview page into
 * pixel rectangles: one page, two in zoom mode 2, or as many as fit across in mode 1. The scroll
 * ranges, scrollTo and painting all work from that list. scale converts twips to pixels from the
 * engine's zoom and the screen's twips per pixel. The view registers with the engine when built
 * and unregisters when destroyed unless engineGone has already cleared the pointer; after that
 * each method does nothing or returns a default.
 */
#include "printing/engine/pageview.h"

#include "platform/ui/twips.h"
#include "printing/engine/displaylistengine.h"
#include "printing/engine/renderpage.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace zp::printing {

namespace {
constexpr int Gap = 12; // pixels around and between pages
} // namespace

PageView::PageView(DisplayListEngine &engine, QWidget *parent) : QAbstractScrollArea(parent), m_engine(&engine) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Registers this view with the engine; the destructor undoes it.
    engine.attachView(this);
    updateScrollBars();
}

PageView::~PageView() {
    // Skipped once engineGone has run, since the engine is then gone.
    if (m_engine)
        m_engine->detachView(this);
}

void PageView::engineGone() {
    m_engine = nullptr;
    viewport()->update();
}

double PageView::scale() const {
    if (!m_engine)
        return 0;
    // For example, zoom 100 at 15 twips per pixel gives 1/15 pixel per twip, so an A4 width of
    // 11906 twips shows as about 794 pixels.
    return m_engine->zoom() / 100.0 / ui::twipsPerPixelX(this);
}

int PageView::fittedZoom(int mode) const {
    if (!m_engine)
        return 100;
    const auto &pages = m_engine->pages();
    const int shown = m_engine->previewPage();
    double w = m_engine->pageWidth(), h = m_engine->pageHeight();
    // Uses the shown page's own size when that page exists, so a page laid out at another size
    // still fits; otherwise it uses the current page set-up.
    if (shown >= 1 && shown <= int(pages.size())) {
        w = pages[std::size_t(shown - 1)].width;
        h = pages[std::size_t(shown - 1)].height;
    }
    const double across = mode == 2 ? 2 * w : w;
    const double pixelsPerTwip = 1.0 / ui::twipsPerPixelX(this);
    // Two pages need three gaps (left, between, right) and one page needs two. Keeping at least
    // one pixel keeps the ratios positive. For example, an 800x600 viewport with A4 at 15 twips
    // per pixel gives min(776/794, 576/1122.5), about 0.513, so the result is 51.
    const double availableW = std::max(1, viewport()->width() - Gap * (mode == 2 ? 3 : 2));
    const double availableH = std::max(1, viewport()->height() - Gap * 2);
    const double fit = std::min(availableW / (across * pixelsPerTwip), availableH / (h * pixelsPerTwip));
    return std::clamp(int(std::floor(fit * 100)), 10, 400);
}

std::vector<PageView::Placed> PageView::placedPages() const {
    std::vector<Placed> out;
    if (!m_engine)
        return out;
    const auto &pages = m_engine->pages();
    const int shown = m_engine->previewPage() - 1;
    if (shown < 0 || shown >= int(pages.size()))
        return out;
    const double s = scale();
    int count = 1;
    // For example, a 1000-pixel viewport with pages 200 pixels wide gives (1000-12)/212, about
    // 4.66, so 4 pages.
    if (m_engine->zoomMode() == 2) {
        count = 2;
    } else if (m_engine->zoomMode() == 1) {
        const double w = pages[std::size_t(shown)].width * s + Gap;
        count = std::max(1, int((viewport()->width() - Gap) / w));
    }
    double x = Gap;
    // Pages run left to right from the shown one, each at its own size and all top-aligned. The
    // loop stops at the last page even if count asks for more.
    for (int i = shown; i < int(pages.size()) && i < shown + count; ++i) {
        const QRectF rect(x, Gap, pages[std::size_t(i)].width * s, pages[std::size_t(i)].height * s);
        out.push_back({i, rect});
        x = rect.right() + Gap;
    }
    return out;
}

void PageView::updateScrollBars() {
    double width = 0, height = 0;
    for (const Placed &p : placedPages()) {
        // The content extends to the farthest page edge plus one trailing gap.
        width = std::max(width, p.rect.right() + Gap);
        height = std::max(height, p.rect.bottom() + Gap);
    }
    // The range is the content beyond the viewport; it is zero when everything fits.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(width)) - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void PageView::pagesChanged() {
    updateScrollBars();
    viewport()->update();
}

void PageView::pointerChanged() {
    if (!m_engine)
        return;
    switch (m_engine->mousePointer()) {
    case 0: viewport()->unsetCursor(); break;
    case 11: viewport()->setCursor(Qt::WaitCursor); break;
    default: viewport()->setCursor(Qt::ArrowCursor); break;
    }
}

void PageView::scrollTo(const QRectF &twips) {
    const auto placed = placedPages();
    if (placed.empty())
        return;
    const double s = scale();
    // Maps the twips rectangle onto the first placed page, which is the shown page.
    const QRectF r(placed.front().rect.left() + twips.left() * s, placed.front().rect.top() + twips.top() * s,
                   twips.width() * s, twips.height() * s);
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    // Scrolls only when the rectangle lies partly outside the visible area. When the rectangle is
    // larger than the viewport, its left and top edges win over its right and bottom edges.
    if (r.left() < h->value())
        h->setValue(int(r.left()));
    else if (r.right() > h->value() + viewport()->width())
        h->setValue(int(std::min(r.left(), r.right() - viewport()->width())));
    if (r.top() < v->value())
        v->setValue(int(r.top()));
    else if (r.bottom() > v->value() + viewport()->height())
        v->setValue(int(std::min(r.top(), r.bottom() - viewport()->height())));
}

void PageView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    if (!m_engine)
        return;
    const double s = scale();
    // Moves from content pixels to viewport pixels by the scroll offsets.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (const Placed &p : placedPages()) {
        painter.fillRect(p.rect, Qt::white);
        painter.save();
        painter.translate(p.rect.topLeft());
        // Scaled so that renderPage draws in twips, the unit of the page model.
        painter.scale(s, s);
        renderPage(painter, m_engine->pages()[std::size_t(p.index)], Surface::Screen);
        painter.restore();
    }
}

void PageView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Painting reads the scroll bar values itself, so a scroll needs only a repaint.
void PageView::scrollContentsBy(int, int) { viewport()->update(); }

void PageView::keyPressEvent(QKeyEvent *event) {
    if (!m_engine) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int shown = m_engine->previewPage();
    switch (event->key()) {
    // The engine clamps the page to 1..pageCount, so Page Up on page 1 leaves the page unchanged
    // and raises no notification.
    case Qt::Key_PageDown: m_engine->setPreviewPageByUser(shown + 1); break;
    case Qt::Key_PageUp: m_engine->setPreviewPageByUser(shown - 1); break;
    case Qt::Key_Home: m_engine->setPreviewPageByUser(1); break;
    case Qt::Key_End: m_engine->setPreviewPageByUser(m_engine->pageCount()); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // Only the four page keys are accepted here; every other key goes to the scroll area's own
    // handling.
    event->accept();
}

} // namespace zp::printing
