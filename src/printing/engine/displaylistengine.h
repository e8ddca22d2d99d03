#pragma once
// The real print engine: lays text out once, at 1440 dpi, into pages of
// display lists, and draws them with renderPage for the view widget, the
// printer and PDF files alike.

#include "printing/engine/engineview.h"
#include "printing/engine/pagemodel.h"
#include "printing/engine/printengine.h"
#include "printing/engine/textmetrics.h"

#include <QPointer>
#include <QPrinter>
#include <memory>

namespace zp::printing {

class PageView;

class DisplayListEngine : public PrintEngine {
public:
    DisplayListEngine();
    ~DisplayListEngine() override;

    // The document as built so far (pages 1..count at indices 0..count-1).
    const std::vector<Page> &pages() const { return m_pages; }

    // Printing goes to this printer instead of one made from the device name
    // (not owned; nullptr goes back to the device).
    void setOutputPrinter(QPrinter *printer) { m_outputPrinter = printer; }
    // Draws every page onto the printer, full paper, each at its own size.
    bool printTo(QPrinter &printer, QString *error = nullptr);

    // The view that shows this engine's pages (set by the view itself).
    EngineView *view() const { return m_view; }

    // PrintEngine.
    void startDoc() override;
    void endDoc() override;
    void newPage() override;
    int currentPage() const override;
    int pageCount() const override { return int(m_pages.size()); }
    void cleanUp() override;
    void textBox(const QString &text, double left, double top, double width, double height, bool fill) override;
    void paragraph(const QString &text) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawRectangle(double left, double top, double right, double bottom, double corner1 = 0,
                       double corner2 = 0) override;
    void drawCircle(double x, double y, double radius) override;
    void drawPicture(const QImage &picture, double x, double y, std::optional<double> width = {},
                     std::optional<double> height = {}, int alignment = 0, double shade = 0) override;
    void startOverlay(int page, bool keep = true) override;
    void endOverlay() override;
    double textWidth(const QString &text) const override;
    double textHeight(const QString &text) const override;
    double paragraphHeight() const override;
    bool print(bool showOptions = false) override;
    bool writePdf(const QString &path, QString *error = nullptr) override;
    int find(const QString &text, bool matchCase, int firstPage, int lastPage, const QVariant &position) override;
    void scrollIntoView(double left, double top, double right, double bottom) override;
    void refresh() override;

protected:
    void stateChanged(EngineProperty which) override;
    int fittedZoom(int mode) const override;

private:
    friend class PageView;
    void attachView(EngineView *view);
    void detachView(EngineView *view);
    // Raised by the view when the user moves to another page.
    void setPreviewPageByUser(int page) { showPreviewPage(page, true); }

    static double checked(double value);
    // The metrics of the font and spacing in force (kept while they stay).
    std::shared_ptr<const TextMetrics> metrics() const;
    Page *target(); // the page drawing goes to (an overlay's page, else the last)
    Page &targetOrThrow();
    PenSpec currentPen() const;
    BrushSpec currentBrush() const;
    void addPage();
    void emitLine(Page &page, const QString &text, const WrappedLine &line, const TextMetrics &m, double left,
                  double available, double top, int alignCode);

    mutable std::shared_ptr<const TextMetrics> m_metrics;
    mutable FontSpec m_metricsFont;
    mutable double m_metricsSpacing = 0;

    std::vector<Page> m_pages;
    bool m_documentOpen = false;
    int m_overlayPage = 0; // 0: no overlay
    struct Hit {
        int page = 0;
        int item = -1;
        int offset = 0;
        int length = 0;
        QRectF rect;
    } m_found;
    EngineView *m_view = nullptr;
    QPrinter *m_outputPrinter = nullptr;
};

} // namespace zp::printing
