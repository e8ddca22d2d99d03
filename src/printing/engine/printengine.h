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
// - The settings (page set-up, margins, font, pen, brush...) are held and
//   checked here, not by each engine: an engine reads them when it lays out
//   or draws, and hears of each accepted write through stateChanged.

#include "platform/error.h"
#include "printing/engine/enginestate.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <type_traits>
#include <vector>

namespace zp::printing {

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

// Receives the engine's notifications while an EngineObservation joins it to
// an engine.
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

// An observer's registration with an engine, for the life of this object:
// registered in the constructor, unregistered in the destructor. Ended
// during a notification, the observer is not called again, not even later in
// that notification. When the engine goes first, engine() becomes nullptr.
class EngineObservation {
public:
    EngineObservation(PrintEngine &engine, PrintEngineObserver &observer);
    ~EngineObservation();
    EngineObservation(const EngineObservation &) = delete;
    EngineObservation &operator=(const EngineObservation &) = delete;

    PrintEngine *engine() const { return m_engine; }

private:
    friend class PrintEngine;
    PrintEngine *m_engine;
    PrintEngineObserver *m_observer;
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

    // Observations registered now (for tests of the observers' lifetimes).
    int observerCount() const;

    // ---- settings, held here; writes are checked, then stateChanged runs.

    // Document.
    QString deviceName() const { return m_state.deviceName; }
    void setDeviceName(const QString &name);
    QString documentName() const { return m_state.documentName; }
    void setDocumentName(const QString &name);
    bool preview() const { return m_state.preview; } // keep pages for the preview
    void setPreview(bool on);
    bool physicalPage() const { return m_state.physicalPage; } // kept only: output always uses the full paper
    void setPhysicalPage(bool on);
    bool directPrinting() const { return m_state.directPrinting; }
    void setDirectPrinting(bool on);
    int startSetting(int index) const; // index 0 or 1; any value is kept
    void setStartSetting(int index, int value);
    int orientation() const { return m_state.orientation; } // orientation::
    void setOrientation(int code);
    int paperSize() const { return m_state.paperSize; } // paper::
    void setPaperSize(int code);
    double pageWidth() const { return m_state.pageWidth; } // writing sets paper::User
    void setPageWidth(double twips);
    double pageHeight() const { return m_state.pageHeight; }
    void setPageHeight(double twips);
    int previewPage() const { return m_state.previewPage; } // the page shown; writes are clamped to 1..count
    void setPreviewPage(int page);
    int zoom() const;                                 // percent, 10..400
    void setZoom(int percent);                        // sets zoommode::Percentage
    int zoomMode() const { return m_state.zoomMode; } // zoommode::
    void setZoomMode(int mode);

    // Layout.
    double marginLeft() const { return m_state.marginLeft; }
    void setMarginLeft(double twips);
    double marginTop() const { return m_state.marginTop; }
    void setMarginTop(double twips);
    double marginRight() const { return m_state.marginRight; }
    void setMarginRight(double twips);
    double marginBottom() const { return m_state.marginBottom; }
    void setMarginBottom(double twips);
    double marginHeader() const { return m_state.marginHeader; } // kept and read back; layout does not use them
    void setMarginHeader(double twips);
    double marginFooter() const { return m_state.marginFooter; }
    void setMarginFooter(double twips);
    double currentX() const { return m_state.currentX; }
    void setCurrentX(double twips);
    double currentY() const { return m_state.currentY; }
    void setCurrentY(double twips);
    int textAlign() const { return m_state.textAlign; } // align::
    void setTextAlign(int code);
    double indentFirst() const { return m_state.indentFirst; } // first-line indent of a paragraph, twips
    void setIndentFirst(double twips);
    QString lineSpacing() const { return m_state.lineSpacing; } // "" natural, or a number followed by "mm"
    void setLineSpacing(const QString &spacing);

    // Font. fontStrikethru is the fourth style flag.
    QString fontName() const { return m_state.font.name; } // read back as set
    void setFontName(const QString &name);
    double fontSize() const { return m_state.font.size; } // points
    void setFontSize(double points);
    bool fontBold() const { return m_state.font.bold; }
    void setFontBold(bool on);
    bool fontItalic() const { return m_state.font.italic; }
    void setFontItalic(bool on);
    bool fontUnderline() const { return m_state.font.underline; }
    void setFontUnderline(bool on);
    bool fontStrikethru() const { return m_state.font.strikeout; }
    void setFontStrikethru(bool on);
    EngineFont font() { return EngineFont(*this); }

    // Drawing.
    qint32 textColor() const { return m_state.textColor; }
    void setTextColor(qint32 colour);
    qint32 brushColor() const { return m_state.brushColor; }
    void setBrushColor(qint32 colour);
    int brushStyle() const { return m_state.brushStyle; } // brush::
    void setBrushStyle(int code);
    qint32 penColor() const { return m_state.penColor; }
    void setPenColor(qint32 colour);
    int penStyle() const { return m_state.penStyle; } // pen::
    void setPenStyle(int code);
    double penWidth() const { return m_state.penWidth; } // twips; 0 a hairline
    void setPenWidth(double twips);

    // Measuring, with the font and spacing in force.
    QString textToMeasure() const { return m_state.textToMeasure; }
    void setTextToMeasure(const QString &text);
    double measuredWidth() const { return textWidth(m_state.textToMeasure); }
    double measuredHeight() const { return textHeight(m_state.textToMeasure); }
    QString paragraphToMeasure() const { return m_state.paragraphToMeasure; }
    void setParagraphToMeasure(const QString &text);

    int mousePointer() const { return m_state.mousePointer; }
    void setMousePointer(int pointer);

    QRectF foundRect() const { return m_foundRect; } // left, top, right, bottom of the last hit

    // ---- operations, each engine's own.

    // Document.
    virtual void startDoc() = 0;
    virtual void endDoc() = 0;
    virtual void newPage() = 0;
    virtual int currentPage() const = 0; // the page being built (an overlay's page)
    virtual int pageCount() const = 0;
    virtual void cleanUp() = 0; // drops the document

    // Text.
    virtual void textBox(const QString &text, double left, double top, double width, double height, bool fill) = 0;
    // Prints the text as a paragraph from the current position, breaking
    // pages as needed; current Y ends one line pitch below its last line.
    virtual void paragraph(const QString &text) = 0;

    // Drawing.
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void drawRectangle(double left, double top, double right, double bottom, double corner1 = 0,
                               double corner2 = 0) = 0;
    virtual void drawCircle(double x, double y, double radius) = 0;
    // Width and height both given or both left out (the picture's own size).
    virtual void drawPicture(const QImage &picture, double x, double y, std::optional<double> width = {},
                             std::optional<double> height = {}, int alignment = 0, double shade = 0) = 0;
    virtual void startOverlay(int page, bool keep = true) = 0;
    virtual void endOverlay() = 0;

    // Measuring.
    virtual double textWidth(const QString &text) const = 0;  // widest line, unwrapped
    virtual double textHeight(const QString &text) const = 0; // its lines, unwrapped
    // Measured when read, with the margins, font, indent and spacing then in force.
    virtual double paragraphHeight() const = 0;

    // Output. print: false when the options dialog was cancelled, zp::Error
    // when there is no printer or printing fails. writePdf: false with a reason.
    virtual bool print(bool showOptions = false) = 0;
    virtual bool writePdf(const QString &path, QString *error = nullptr) = 0;

    // Find: the page of the next hit in firstPage..lastPage, or -1, and
    // foundRect; see docs/print-engine.md.
    virtual int find(const QString &text, bool matchCase, int firstPage, int lastPage, const QVariant &position) = 0;

    // View.
    virtual void scrollIntoView(double left, double top, double right, double bottom) = 0;
    virtual void refresh() = 0;

protected:
    // Runs after every accepted write of a setting (changed or not).
    virtual void stateChanged(EngineProperty) {}
    // The zoom a fitted zoom mode (2 or 3) gives; 100 without a view.
    virtual int fittedZoom(int) const { return 100; }

    const EngineState &state() const { return m_state; }
    // Moves the current position without the checks and the hook (layout).
    void placeAt(double x, double y) {
        m_state.currentX = x;
        m_state.currentY = y;
    }
    // Shows a page (clamped to 1..count); raises the user's or the code's
    // notification when the page shown changed. False when it did not.
    bool showPreviewPage(int page, bool byUser);
    // Resets the page shown to 1 without notifications (a new document).
    void resetPreviewPage() { m_state.previewPage = 1; }
    void setFoundRect(const QRectF &rect) { m_foundRect = rect; }

    void notifyPageStarted();
    void notifyPageEnded();
    void notifyLayoutLine();
    void notifyDocumentEnded();
    void notifyZoomChanged();
    void notifyPreviewPageChangedByCode();
    void notifyPreviewPageChangedByUser();
    void notifyPageCountChanged();

private:
    friend class EngineObservation;
    void attach(EngineObservation *observation);
    void detach(EngineObservation *observation);
    template <typename Call>
    void notify(Call call);
    void written(EngineProperty which) { stateChanged(which); }
    // Stores a setting's new value and tells the property was written.
    template <typename T>
    void store(T &field, const std::type_identity_t<T> &value, EngineProperty which) {
        field = value;
        written(which);
    }

    EngineState m_state;
    QRectF m_foundRect;
    // Slots emptied during a notification are dropped when the outermost one ends.
    std::vector<EngineObservation *> m_observations;
    int m_notifying = 0;
};

} // namespace zp::printing
