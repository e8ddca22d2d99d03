#pragma once
// What the engine asks of the widget that shows its pages (PageView), so the
// engine needs nothing of the widget itself.

#include <QRectF>

class QWidget;

namespace zp::printing {

class EngineView {
public:
    // The pages, the page shown or the zoom changed: lay out and repaint.
    virtual void pagesChanged() = 0;
    virtual void pointerChanged() = 0;
    virtual void scrollTo(const QRectF &twipsOnShownPage) = 0;
    // The zoom (percent) that fits the whole page (mode 3) or two pages (mode 2).
    virtual int fittedZoom(int mode) const = 0;
    // The engine is being destroyed.
    virtual void engineGone() = 0;
    // The window the print options dialog belongs to.
    virtual QWidget *dialogParent() = 0;

protected:
    ~EngineView() = default;
};

} // namespace zp::printing
