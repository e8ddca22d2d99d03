#pragma once
// The print engine: what a document layer drives to lay pages out, preview,
// print, search and write them. Lengths are twips (1440 per inch) from the
// top-left corner of the paper; colours are colour numbers (platform/ui/color.h).
//
// Invariants a change must keep:
// - Notifications are synchronous: an observer runs inside the engine call
//   that causes it, and may call back into the engine (draw, change margins,
//   font, even print a paragraph). Keep page numbers, never references into
//   the document, across such calls.
// - Start document makes page 1 and raises page started; new page raises page
//   ended, then page started; end document raises page ended, then document
//   ended. A new page starts at the left and top margins.
// - A code outside its list fails with zp::Error 380 and changes nothing.

#include "platform/error.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace zp::printing {

constexpr int InvalidPropertyValue = errors::InvalidPropertyValue;
// Throws zp::Error 380 ("Valor de propriedade inválido").
[[noreturn]] void throwInvalidValue();

namespace paper {
constexpr int Letter = 1, Legal = 5, Executive = 7, A3 = 8, A4 = 9, A5 = 11, User = 256;
} // namespace paper
namespace orientation {
constexpr int Portrait = 0, Landscape = 1;
} // namespace orientation
namespace zoommode {
constexpr int Percentage = 0, ReducedPages = 1, TwoPages = 2, WholePage = 3, ActualSize = 4;
} // namespace zoommode
// Text alignment: 0-8 place a text box's lines top (0-2), bottom (3-5) or in
// the middle (6-8), left, centred or right; 9, 10, 11 justify, top, bottom, middle.
namespace align {
constexpr int LeftTop = 0, CenterTop = 1, RightTop = 2, LeftBottom = 3, CenterBottom = 4, RightBottom = 5,
              LeftMiddle = 6, CenterMiddle = 7, RightMiddle = 8, JustTop = 9, JustBottom = 10, JustMiddle = 11;
} // namespace align
namespace brush {
constexpr int Solid = 0, Transparent = 1, Horizontal = 2, Vertical = 3, DownDiagonal = 4, UpDiagonal = 5, Cross = 6,
              DiagonalCross = 7;
} // namespace brush
namespace pen {
constexpr int Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, None = 5;
} // namespace pen

class PrintEngine;

// Receives the engine's notifications. Register with PrintEngine::addObserver,
// unregister (removeObserver) before letting go of either side. An observer
// removed while a notification runs is not called any more.
class PrintEngineObserver {
public:
    virtual ~PrintEngineObserver() = default;
    virtual void pageStarted(PrintEngine &) {}
    virtual void pageEnded(PrintEngine &) {}
    // Raised before each line of a paragraph, before the engine tests whether
    // the line fits above the bottom margin.
    virtual void layoutLine(PrintEngine &) {}
    virtual void documentEnded(PrintEngine &) {}
    virtual void zoomChanged(PrintEngine &) {}
    virtual void previewPageChangedByCode(PrintEngine &) {}
    virtual void previewPageChangedByUser(PrintEngine &) {}
    virtual void pageCountChanged(PrintEngine &) {}
};

// The standard font object: a view of the engine's font (not a copy).
class EngineFont {
public:
    explicit EngineFont(PrintEngine &engine) : m_engine(&engine) {}
    QString Name() const;
    void setName(const QString &name);
    double Size() const;
    void setSize(double points);
    bool Bold() const;
    void setBold(bool on);
    bool Italic() const;
    void setItalic(bool on);
    bool Underline() const;
    void setUnderline(bool on);

private:
    PrintEngine *m_engine;
};

class PrintEngine {
public:
    PrintEngine() = default;
    virtual ~PrintEngine();
    PrintEngine(const PrintEngine &) = delete;
    PrintEngine &operator=(const PrintEngine &) = delete;

    // Notifications.
    void addObserver(PrintEngineObserver *observer);
    void removeObserver(PrintEngineObserver *observer);

    // Document.
    virtual QString deviceName() const = 0;
    virtual void setDeviceName(const QString &name) = 0;
    virtual QString documentName() const = 0;
    virtual void setDocumentName(const QString &name) = 0;
    virtual bool preview() const = 0; // keep pages for the preview
    virtual void setPreview(bool on) = 0;
    virtual bool physicalPage() const = 0; // kept only: output always uses the full paper
    virtual void setPhysicalPage(bool on) = 0;
    virtual bool directPrinting() const = 0;
    virtual void setDirectPrinting(bool on) = 0;
    virtual int startSetting(int index) const = 0; // index 0 or 1; any value is kept
    virtual void setStartSetting(int index, int value) = 0;
    virtual int orientation() const = 0; // orientation::
    virtual void setOrientation(int code) = 0;
    virtual int paperSize() const = 0; // paper::
    virtual void setPaperSize(int code) = 0;
    virtual double pageWidth() const = 0; // writing sets paper::User
    virtual void setPageWidth(double twips) = 0;
    virtual double pageHeight() const = 0;
    virtual void setPageHeight(double twips) = 0;
    virtual int currentPage() const = 0; // the page being built (an overlay's page)
    virtual int pageCount() const = 0;
    virtual int previewPage() const = 0; // the page shown; writes are clamped to 1..count
    virtual void setPreviewPage(int page) = 0;
    virtual int zoom() const = 0;          // percent, 10..400
    virtual void setZoom(int percent) = 0; // sets zoommode::Percentage
    virtual int zoomMode() const = 0;      // zoommode::
    virtual void setZoomMode(int mode) = 0;

    // Layout.
    virtual double marginLeft() const = 0;
    virtual void setMarginLeft(double twips) = 0;
    virtual double marginTop() const = 0;
    virtual void setMarginTop(double twips) = 0;
    virtual double marginRight() const = 0;
    virtual void setMarginRight(double twips) = 0;
    virtual double marginBottom() const = 0;
    virtual void setMarginBottom(double twips) = 0;
    virtual double marginHeader() const = 0; // kept and read back; layout does not use them
    virtual void setMarginHeader(double twips) = 0;
    virtual double marginFooter() const = 0;
    virtual void setMarginFooter(double twips) = 0;
    virtual double currentX() const = 0;
    virtual void setCurrentX(double twips) = 0;
    virtual double currentY() const = 0;
    virtual void setCurrentY(double twips) = 0;
    virtual int textAlign() const = 0; // align::
    virtual void setTextAlign(int code) = 0;
    virtual double indentFirst() const = 0; // first-line indent of a paragraph, twips
    virtual void setIndentFirst(double twips) = 0;
    virtual QString lineSpacing() const = 0; // "" natural, or a number followed by "mm"
    virtual void setLineSpacing(const QString &spacing) = 0;

    // Font. fontStrikethru is the fourth style flag.
    virtual QString fontName() const = 0; // read back as set
    virtual void setFontName(const QString &name) = 0;
    virtual double fontSize() const = 0; // points
    virtual void setFontSize(double points) = 0;
    virtual bool fontBold() const = 0;
    virtual void setFontBold(bool on) = 0;
    virtual bool fontItalic() const = 0;
    virtual void setFontItalic(bool on) = 0;
    virtual bool fontUnderline() const = 0;
    virtual void setFontUnderline(bool on) = 0;
    virtual bool fontStrikethru() const = 0;
    virtual void setFontStrikethru(bool on) = 0;
    EngineFont font() { return EngineFont(*this); }

    // Drawing.
    virtual qint32 textColor() const = 0;
    virtual void setTextColor(qint32 colour) = 0;
    virtual qint32 brushColor() const = 0;
    virtual void setBrushColor(qint32 colour) = 0;
    virtual int brushStyle() const = 0; // brush::
    virtual void setBrushStyle(int code) = 0;
    virtual qint32 penColor() const = 0;
    virtual void setPenColor(qint32 colour) = 0;
    virtual int penStyle() const = 0; // pen::
    virtual void setPenStyle(int code) = 0;
    virtual double penWidth() const = 0; // twips; 0 a hairline
    virtual void setPenWidth(double twips) = 0;

    // Measuring, with the font and spacing in force.
    virtual double textWidth(const QString &text) const = 0;  // widest line, unwrapped
    virtual double textHeight(const QString &text) const = 0; // its lines, unwrapped
    virtual QString textToMeasure() const = 0;
    virtual void setTextToMeasure(const QString &text) = 0;
    virtual double measuredWidth() const = 0;
    virtual double measuredHeight() const = 0;
    virtual QString paragraphToMeasure() const = 0;
    virtual void setParagraphToMeasure(const QString &text) = 0;
    // Measured when read, with the margins, font, indent and spacing then in force.
    virtual double paragraphHeight() const = 0;

    // Operations.
    virtual void startDoc() = 0;
    virtual void endDoc() = 0;
    virtual void newPage() = 0;
    // Prints the document on the device; false when the options dialog was
    // cancelled. zp::Error when there is no printer or printing fails.
    virtual bool print(bool showOptions = false) = 0;
    // Writes the document as a PDF file; false with a reason when it cannot.
    virtual bool writePdf(const QString &path, QString *error = nullptr) = 0;
    virtual void textBox(const QString &text, double left, double top, double width, double height, bool fill) = 0;
    // Prints the text as a paragraph from the current position, breaking
    // pages as needed; current Y ends one line pitch below its last line.
    virtual void paragraph(const QString &text) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void drawRectangle(double left, double top, double right, double bottom, double corner1 = 0,
                               double corner2 = 0) = 0;
    virtual void drawCircle(double x, double y, double radius) = 0;
    // Width and height both given or both left out (the picture's own size).
    virtual void drawPicture(const QImage &picture, double x, double y, std::optional<double> width = {},
                             std::optional<double> height = {}, int alignment = 0, double shade = 0) = 0;
    virtual void startOverlay(int page, bool keep = true) = 0;
    virtual void endOverlay() = 0;
    // The page of the next hit in firstPage..lastPage, or -1; see docs/print-engine.md.
    virtual int find(const QString &text, bool matchCase, int firstPage, int lastPage, const QVariant &position) = 0;
    virtual QRectF foundRect() const = 0; // left, top, right, bottom of the last hit
    virtual void scrollIntoView(double left, double top, double right, double bottom) = 0;
    virtual void refresh() = 0;
    virtual int mousePointer() const = 0;
    virtual void setMousePointer(int pointer) = 0;
    virtual void cleanUp() = 0; // drops the document

protected:
    void notifyPageStarted();
    void notifyPageEnded();
    void notifyLayoutLine();
    void notifyDocumentEnded();
    void notifyZoomChanged();
    void notifyPreviewPageChangedByCode();
    void notifyPreviewPageChangedByUser();
    void notifyPageCountChanged();

private:
    template <typename Call>
    void notify(Call call);
    std::vector<PrintEngineObserver *> m_observers;
};

} // namespace zp::printing
