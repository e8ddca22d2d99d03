#pragma once
// A print engine for tests of the document layer: logs every write and
// operation as "name(arg, arg)", reads back what was set, measures with
// fixed sizes and raises notifications on request.
//
// Start, new page and end document keep the page count and raise the same
// notifications as the real engine (page started; page ended, page started;
// page ended, document ended); nothing else raises by itself.

#include "printing/engine/printengine.h"

#include <QStringList>
#include <QVariantList>

namespace zp::printing::testing {

class RecordingEngine : public PrintEngine {
public:
    struct Call {
        QString name;
        QVariantList args;
        QString toString() const;
    };

    // The log, each call as "name(arg, arg)" (doubles as Qt prints them).
    QStringList log() const;
    const std::vector<Call> &calls() const { return m_calls; }
    void clearLog() { m_calls.clear(); }
    // Calls named name, in order.
    std::vector<Call> callsNamed(const QString &name) const;

    // Measuring: each character charWidth wide, each line lineHeight high.
    double charWidth = 100;
    double lineHeight = 240;

    // Raise a notification now.
    void raisePageStarted() { notifyPageStarted(); }
    void raisePageEnded() { notifyPageEnded(); }
    void raiseLayoutLine() { notifyLayoutLine(); }
    void raiseDocumentEnded() { notifyDocumentEnded(); }
    void raiseZoomChanged() { notifyZoomChanged(); }
    void raisePreviewPageChangedByCode() { notifyPreviewPageChangedByCode(); }
    void raisePreviewPageChangedByUser() { notifyPreviewPageChangedByUser(); }
    void raisePageCountChanged() { notifyPageCountChanged(); }

    // The next find answers this page and rectangle (-1: no hit).
    int nextFindPage = -1;
    QRectF nextFoundRect;
    // What print answers; printing throws when printError is non-zero.
    bool printAnswer = true;
    int printError = 0;

    QString deviceName() const override { return m_deviceName; }
    void setDeviceName(const QString &v) override {
        m_deviceName = v;
        record("setDeviceName", {v});
    }
    QString documentName() const override { return m_documentName; }
    void setDocumentName(const QString &v) override {
        m_documentName = v;
        record("setDocumentName", {v});
    }
    bool preview() const override { return m_preview; }
    void setPreview(bool v) override {
        m_preview = v;
        record("setPreview", {v});
    }
    bool physicalPage() const override { return m_physicalPage; }
    void setPhysicalPage(bool v) override {
        m_physicalPage = v;
        record("setPhysicalPage", {v});
    }
    bool directPrinting() const override { return m_directPrinting; }
    void setDirectPrinting(bool v) override {
        m_directPrinting = v;
        record("setDirectPrinting", {v});
    }
    int startSetting(int index) const override { return m_startSettings[index & 1]; }
    void setStartSetting(int index, int v) override;
    int orientation() const override { return m_orientation; }
    void setOrientation(int v) override {
        m_orientation = v;
        record("setOrientation", {v});
    }
    int paperSize() const override { return m_paperSize; }
    void setPaperSize(int v) override {
        m_paperSize = v;
        record("setPaperSize", {v});
    }
    double pageWidth() const override { return m_pageWidth; }
    void setPageWidth(double v) override {
        m_pageWidth = v;
        record("setPageWidth", {v});
    }
    double pageHeight() const override { return m_pageHeight; }
    void setPageHeight(double v) override {
        m_pageHeight = v;
        record("setPageHeight", {v});
    }
    int currentPage() const override { return m_overlayPage ? m_overlayPage : m_pageCount; }
    int pageCount() const override { return m_pageCount; }
    int previewPage() const override { return m_previewPage; }
    void setPreviewPage(int v) override {
        m_previewPage = v;
        record("setPreviewPage", {v});
    }
    int zoom() const override { return m_zoom; }
    void setZoom(int v) override {
        m_zoom = v;
        record("setZoom", {v});
    }
    int zoomMode() const override { return m_zoomMode; }
    void setZoomMode(int v) override {
        m_zoomMode = v;
        record("setZoomMode", {v});
    }

    double marginLeft() const override { return m_marginLeft; }
    void setMarginLeft(double v) override {
        m_marginLeft = v;
        record("setMarginLeft", {v});
    }
    double marginTop() const override { return m_marginTop; }
    void setMarginTop(double v) override {
        m_marginTop = v;
        record("setMarginTop", {v});
    }
    double marginRight() const override { return m_marginRight; }
    void setMarginRight(double v) override {
        m_marginRight = v;
        record("setMarginRight", {v});
    }
    double marginBottom() const override { return m_marginBottom; }
    void setMarginBottom(double v) override {
        m_marginBottom = v;
        record("setMarginBottom", {v});
    }
    double marginHeader() const override { return m_marginHeader; }
    void setMarginHeader(double v) override {
        m_marginHeader = v;
        record("setMarginHeader", {v});
    }
    double marginFooter() const override { return m_marginFooter; }
    void setMarginFooter(double v) override {
        m_marginFooter = v;
        record("setMarginFooter", {v});
    }
    double currentX() const override { return m_currentX; }
    void setCurrentX(double v) override {
        m_currentX = v;
        record("setCurrentX", {v});
    }
    double currentY() const override { return m_currentY; }
    void setCurrentY(double v) override {
        m_currentY = v;
        record("setCurrentY", {v});
    }
    int textAlign() const override { return m_textAlign; }
    void setTextAlign(int v) override {
        m_textAlign = v;
        record("setTextAlign", {v});
    }
    double indentFirst() const override { return m_indentFirst; }
    void setIndentFirst(double v) override {
        m_indentFirst = v;
        record("setIndentFirst", {v});
    }
    QString lineSpacing() const override { return m_lineSpacing; }
    void setLineSpacing(const QString &v) override {
        m_lineSpacing = v;
        record("setLineSpacing", {v});
    }

    QString fontName() const override { return m_fontName; }
    void setFontName(const QString &v) override {
        m_fontName = v;
        record("setFontName", {v});
    }
    double fontSize() const override { return m_fontSize; }
    void setFontSize(double v) override {
        m_fontSize = v;
        record("setFontSize", {v});
    }
    bool fontBold() const override { return m_fontBold; }
    void setFontBold(bool v) override {
        m_fontBold = v;
        record("setFontBold", {v});
    }
    bool fontItalic() const override { return m_fontItalic; }
    void setFontItalic(bool v) override {
        m_fontItalic = v;
        record("setFontItalic", {v});
    }
    bool fontUnderline() const override { return m_fontUnderline; }
    void setFontUnderline(bool v) override {
        m_fontUnderline = v;
        record("setFontUnderline", {v});
    }
    bool fontStrikethru() const override { return m_fontStrikethru; }
    void setFontStrikethru(bool v) override {
        m_fontStrikethru = v;
        record("setFontStrikethru", {v});
    }

    qint32 textColor() const override { return m_textColor; }
    void setTextColor(qint32 v) override {
        m_textColor = v;
        record("setTextColor", {v});
    }
    qint32 brushColor() const override { return m_brushColor; }
    void setBrushColor(qint32 v) override {
        m_brushColor = v;
        record("setBrushColor", {v});
    }
    int brushStyle() const override { return m_brushStyle; }
    void setBrushStyle(int v) override {
        m_brushStyle = v;
        record("setBrushStyle", {v});
    }
    qint32 penColor() const override { return m_penColor; }
    void setPenColor(qint32 v) override {
        m_penColor = v;
        record("setPenColor", {v});
    }
    int penStyle() const override { return m_penStyle; }
    void setPenStyle(int v) override {
        m_penStyle = v;
        record("setPenStyle", {v});
    }
    double penWidth() const override { return m_penWidth; }
    void setPenWidth(double v) override {
        m_penWidth = v;
        record("setPenWidth", {v});
    }

    double textWidth(const QString &text) const override;
    double textHeight(const QString &text) const override;
    QString textToMeasure() const override { return m_textToMeasure; }
    void setTextToMeasure(const QString &v) override {
        m_textToMeasure = v;
        record("setTextToMeasure", {v});
    }
    double measuredWidth() const override { return textWidth(m_textToMeasure); }
    double measuredHeight() const override { return textHeight(m_textToMeasure); }
    QString paragraphToMeasure() const override { return m_paragraphToMeasure; }
    void setParagraphToMeasure(const QString &v) override;
    // Lines of paragraphWidth() / charWidth characters, broken at nothing but line breaks.
    double paragraphHeight() const override;

    void startDoc() override;
    void endDoc() override;
    void newPage() override;
    bool print(bool showOptions = false) override;
    bool writePdf(const QString &path, QString *error = nullptr) override;
    void textBox(const QString &text, double left, double top, double width, double height, bool fill) override;
    // Logs the text and moves current Y down by its lines and one more.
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
    QRectF foundRect() const override { return m_foundRect; }
    void scrollIntoView(double left, double top, double right, double bottom) override;
    void refresh() override { record("refresh", {}); }
    int mousePointer() const override { return m_mousePointer; }
    void setMousePointer(int v) override {
        m_mousePointer = v;
        record("setMousePointer", {v});
    }
    void cleanUp() override;

private:
    void record(const char *name, QVariantList args) {
        m_calls.push_back({QString::fromLatin1(name), std::move(args)});
    }
    double paragraphWidth() const { return m_pageWidth - m_marginLeft - m_marginRight; }
    int lineCount(const QString &text, double width) const;

    std::vector<Call> m_calls;
    QString m_deviceName, m_documentName;
    bool m_preview = true, m_physicalPage = false, m_directPrinting = true;
    int m_startSettings[2] = {0, 0};
    int m_orientation = 0, m_paperSize = 9;
    double m_pageWidth = 11906, m_pageHeight = 16838;
    int m_pageCount = 0, m_previewPage = 1, m_zoom = 100, m_zoomMode = 4, m_overlayPage = 0;
    double m_marginLeft = 1440, m_marginTop = 1440, m_marginRight = 1440, m_marginBottom = 1440;
    double m_marginHeader = 0, m_marginFooter = 0, m_currentX = 1440, m_currentY = 1440;
    int m_textAlign = 0;
    double m_indentFirst = 0;
    QString m_lineSpacing;
    QString m_fontName = QStringLiteral("Arial");
    double m_fontSize = 10;
    bool m_fontBold = false, m_fontItalic = false, m_fontUnderline = false, m_fontStrikethru = false;
    qint32 m_textColor = 0, m_brushColor = 0xFFFFFF, m_penColor = 0;
    int m_brushStyle = 1, m_penStyle = 0;
    double m_penWidth = 0;
    QString m_textToMeasure, m_paragraphToMeasure;
    QRectF m_foundRect;
    int m_mousePointer = 0;
};

} // namespace zp::printing::testing
