#pragma once
// The widget that shows an engine's pages: the page shown at the engine's
// zoom mode, with scroll bars; Page Up, Page Down, Home and End move pages.

#include "printing/engine/engineview.h"

#include <QAbstractScrollArea>
#include <vector>

namespace zp::printing {

class DisplayListEngine;

class PageView : public QAbstractScrollArea, public EngineView {
    Q_OBJECT
public:
    explicit PageView(DisplayListEngine &engine, QWidget *parent = nullptr);
    ~PageView() override;

    DisplayListEngine *engine() const { return m_engine; }

    // The zoom (percent) that fits the whole page (mode 3) or two pages (mode 2).
    int fittedZoom(int mode) const override;
    // Pixels per twip at the zoom in force.
    double scale() const;

    // Called by the engine.
    void pagesChanged() override;
    void pointerChanged() override;
    void scrollTo(const QRectF &twipsOnShownPage) override;
    void engineGone() override;
    QWidget *dialogParent() override { return this; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Placed {
        int index;   // 0-based page
        QRectF rect; // in content pixels
    };
    std::vector<Placed> placedPages() const;
    void updateScrollBars();

    DisplayListEngine *m_engine;
};

} // namespace zp::printing
