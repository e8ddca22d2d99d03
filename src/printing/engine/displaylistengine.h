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
    QString deviceName() const override { return m_deviceName; }
    void setDeviceName(const QString &name) override { m_deviceName = name; }
    QString documentName() const override { return m_documentName; }
    void setDocumentName(const QString &name) override { m_documentName = name; }
    bool preview() const override { return m_preview; }
    void setPreview(bool on) override { m_preview = on; }
    bool physicalPage() const override { return m_physicalPage; }
    void setPhysicalPage(bool on) override { m_physicalPage = on; }
    bool directPrinting() const override { return m_directPrinting; }
    void setDirectPrinting(bool on) override { m_directPrinting = on; }
    int startSetting(int index) const override;
    void setStartSetting(int index, int value) override;
    int orientation() const override { return m_orientation; }
    void setOrientation(int code) override;
    int paperSize() const override { return m_paperSize; }
    void setPaperSize(int code) override;
    double pageWidth() const override { return m_pageWidth; }
    void setPageWidth(double twips) override;
    double pageHeight() const override { return m_pageHeight; }
    void setPageHeight(double twips) override;
    int currentPage() const override;
    int pageCount() const override { return int(m_pages.size()); }
    int previewPage() const override { return m_previewPage; }
    void setPreviewPage(int page) override;
    int zoom() const override;
    void setZoom(int percent) override;
    int zoomMode() const override { return m_zoomMode; }
    void setZoomMode(int mode) override;

    double marginLeft() const override { return m_marginLeft; }
    void setMarginLeft(double twips) override { m_marginLeft = checked(twips); }
    double marginTop() const override { return m_marginTop; }
    void setMarginTop(double twips) override { m_marginTop = checked(twips); }
    double marginRight() const override { return m_marginRight; }
    void setMarginRight(double twips) override { m_marginRight = checked(twips); }
    double marginBottom() const override { return m_marginBottom; }
    void setMarginBottom(double twips) override { m_marginBottom = checked(twips); }
    double marginHeader() const override { return m_marginHeader; }
    void setMarginHeader(double twips) override { m_marginHeader = checked(twips); }
    double marginFooter() const override { return m_marginFooter; }
    void setMarginFooter(double twips) override { m_marginFooter = checked(twips); }
    double currentX() const override { return m_currentX; }
    void setCurrentX(double twips) override { m_currentX = checked(twips); }
    double currentY() const override { return m_currentY; }
    void setCurrentY(double twips) override { m_currentY = checked(twips); }
    int textAlign() const override { return m_textAlign; }
    void setTextAlign(int code) override;
    double indentFirst() const override { return m_indentFirst; }
    void setIndentFirst(double twips) override { m_indentFirst = checked(twips); }
    QString lineSpacing() const override { return m_lineSpacing; }
    void setLineSpacing(const QString &spacing) override;

    QString fontName() const override { return m_font.name; }
    void setFontName(const QString &name) override;
    double fontSize() const override { return m_font.size; }
    void setFontSize(double points) override;
    bool fontBold() const override { return m_font.bold; }
    void setFontBold(bool on) override { m_font.bold = on; }
    bool fontItalic() const override { return m_font.italic; }
    void setFontItalic(bool on) override { m_font.italic = on; }
    bool fontUnderline() const override { return m_font.underline; }
    void setFontUnderline(bool on) override { m_font.underline = on; }
    bool fontStrikethru() const override { return m_font.strikeout; }
    void setFontStrikethru(bool on) override { m_font.strikeout = on; }

    qint32 textColor() const override { return m_textColor; }
    void setTextColor(qint32 colour) override { m_textColor = colour; }
    qint32 brushColor() const override { return m_brushColor; }
    void setBrushColor(qint32 colour) override { m_brushColor = colour; }
    int brushStyle() const override { return m_brushStyle; }
    void setBrushStyle(int code) override;
    qint32 penColor() const override { return m_penColor; }
    void setPenColor(qint32 colour) override { m_penColor = colour; }
    int penStyle() const override { return m_penStyle; }
    void setPenStyle(int code) override;
    double penWidth() const override { return m_penWidth; }
    void setPenWidth(double twips) override;

    double textWidth(const QString &text) const override;
    double textHeight(const QString &text) const override;
    QString textToMeasure() const override { return m_textToMeasure; }
    void setTextToMeasure(const QString &text) override { m_textToMeasure = text; }
    double measuredWidth() const override { return textWidth(m_textToMeasure); }
    double measuredHeight() const override { return textHeight(m_textToMeasure); }
    QString paragraphToMeasure() const override { return m_paragraphToMeasure; }
    void setParagraphToMeasure(const QString &text) override { m_paragraphToMeasure = text; }
    double paragraphHeight() const override;

    void startDoc() override;
    void endDoc() override;
    void newPage() override;
    bool print(bool showOptions = false) override;
    bool writePdf(const QString &path, QString *error = nullptr) override;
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
    int find(const QString &text, bool matchCase, int firstPage, int lastPage, const QVariant &position) override;
    QRectF foundRect() const override { return m_found.rect; }
    void scrollIntoView(double left, double top, double right, double bottom) override;
    void refresh() override;
    int mousePointer() const override { return m_mousePointer; }
    void setMousePointer(int pointer) override;
    void cleanUp() override;

private:
    friend class PageView;
    void attachView(EngineView *view);
    void detachView(EngineView *view);
    // Raised by the view when the user moves to another page.
    void setPreviewPageByUser(int page);
    // Clamps and shows the page; true when the page shown changed.
    bool showPage(int page);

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

    QString m_deviceName;
    QString m_documentName;
    bool m_preview = true;
    bool m_physicalPage = false;
    bool m_directPrinting = true;
    int m_startSettings[2] = {0, 0};
    int m_orientation = orientation::Portrait;
    int m_paperSize = paper::A4;
    double m_pageWidth = 11906;
    double m_pageHeight = 16838;
    int m_previewPage = 1;
    int m_zoom = 100;
    int m_zoomMode = zoommode::ActualSize;

    double m_marginLeft = 1440, m_marginTop = 1440, m_marginRight = 1440, m_marginBottom = 1440;
    double m_marginHeader = 0, m_marginFooter = 0;
    double m_currentX = 1440, m_currentY = 1440;
    int m_textAlign = align::LeftTop;
    double m_indentFirst = 0;
    QString m_lineSpacing;
    double m_spacingTwips = 0; // 0: the font's own pitch

    FontSpec m_font;
    qint32 m_textColor = 0;
    qint32 m_brushColor = 0xFFFFFF;
    int m_brushStyle = brush::Transparent;
    qint32 m_penColor = 0;
    int m_penStyle = pen::Solid;
    double m_penWidth = 0;

    mutable std::shared_ptr<const TextMetrics> m_metrics;
    mutable FontSpec m_metricsFont;
    mutable double m_metricsSpacing = 0;

    QString m_textToMeasure;
    QString m_paragraphToMeasure;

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
    int m_mousePointer = 0;
    EngineView *m_view = nullptr;
    QPrinter *m_outputPrinter = nullptr;
};

} // namespace zp::printing
