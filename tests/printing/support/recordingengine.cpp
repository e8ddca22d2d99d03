/*
 * Implements the test print engine by appending every operation and every setting change to
 * m_calls as a name with an argument list. log() renders that list as text, and callsNamed()
 * filters it. Setting changes arrive through stateChanged and are logged with the value read back
 * from state(). Measuring uses only charWidth and lineHeight and breaks lines only at newline
 * characters. Document, page and overlay calls keep m_pageCount and m_overlayPage, which
 * currentPage() and pageCount() report.
 */
#include "printing/support/recordingengine.h"

#include <cmath>

namespace zp::printing::testing {

// Formats each argument by type so log lines compare as plain strings: an invalid QVariant prints
// as -, which is how drawPicture records an absent width or height. Doubles use QString::number's
// default format, so 1440.0 prints as 1440. Booleans print as true or false, and images by size
// only.
QString RecordingEngine::Call::toString() const {
    QStringList parts;
    for (const QVariant &arg : args) {
        if (!arg.isValid())
            parts << QStringLiteral("-");
        else if (arg.typeId() == QMetaType::Double)
            parts << QString::number(arg.toDouble());
        else if (arg.typeId() == QMetaType::Bool)
            parts << (arg.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (arg.typeId() == QMetaType::QImage)
            parts << QStringLiteral("image %1x%2").arg(arg.value<QImage>().width()).arg(arg.value<QImage>().height());
        else
            parts << arg.toString();
    }
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList RecordingEngine::log() const {
    QStringList out;
    for (const Call &call : m_calls)
        out << call.toString();
    return out;
}

// Returns copies of the matching calls in log order; a name never recorded gives an empty vector.
std::vector<RecordingEngine::Call> RecordingEngine::callsNamed(const QString &name) const {
    std::vector<Call> out;
    for (const Call &call : m_calls)
        if (call.name == name)
            out.push_back(call);
    return out;
}

void RecordingEngine::stateChanged(EngineProperty which) {
    using P = EngineProperty;
    // Each case reads the value back from the engine state rather than taking it as an argument,
    // so the log shows what the state holds when notified.
    const EngineState &st = state();
    switch (which) {
    case P::DeviceName: record("setDeviceName", {st.deviceName}); break;
    case P::DocumentName: record("setDocumentName", {st.documentName}); break;
    case P::Preview: record("setPreview", {st.preview}); break;
    case P::PhysicalPage: record("setPhysicalPage", {st.physicalPage}); break;
    case P::DirectPrinting: record("setDirectPrinting", {st.directPrinting}); break;
    // Both start settings log under one name with their index as the first argument, e.g.
    // setStartSetting(1, value).
    case P::StartSetting0: record("setStartSetting", {0, st.startSettings[0]}); break;
    case P::StartSetting1: record("setStartSetting", {1, st.startSettings[1]}); break;
    case P::Orientation: record("setOrientation", {st.orientation}); break;
    case P::PaperSize: record("setPaperSize", {st.paperSize}); break;
    case P::PageWidth: record("setPageWidth", {st.pageWidth}); break;
    case P::PageHeight: record("setPageHeight", {st.pageHeight}); break;
    case P::PreviewPage: record("setPreviewPage", {st.previewPage}); break;
    case P::Zoom: record("setZoom", {zoom()}); break;
    case P::ZoomMode: record("setZoomMode", {st.zoomMode}); break;
    case P::MarginLeft: record("setMarginLeft", {st.marginLeft}); break;
    case P::MarginTop: record("setMarginTop", {st.marginTop}); break;
    case P::MarginRight: record("setMarginRight", {st.marginRight}); break;
    case P::MarginBottom: record("setMarginBottom", {st.marginBottom}); break;
    case P::MarginHeader: record("setMarginHeader", {st.marginHeader}); break;
    case P::MarginFooter: record("setMarginFooter", {st.marginFooter}); break;
    case P::CurrentX: record("setCurrentX", {st.currentX}); break;
    case P::CurrentY: record("setCurrentY", {st.currentY}); break;
    case P::TextAlign: record("setTextAlign", {st.textAlign}); break;
    case P::IndentFirst: record("setIndentFirst", {st.indentFirst}); break;
    case P::LineSpacing: record("setLineSpacing", {st.lineSpacing}); break;
    case P::FontName: record("setFontName", {st.font.name}); break;
    case P::FontSize: record("setFontSize", {st.font.size}); break;
    case P::FontBold: record("setFontBold", {st.font.bold}); break;
    case P::FontItalic: record("setFontItalic", {st.font.italic}); break;
    case P::FontUnderline: record("setFontUnderline", {st.font.underline}); break;
    case P::FontStrikethru: record("setFontStrikethru", {st.font.strikeout}); break;
    case P::TextColor: record("setTextColor", {st.textColor}); break;
    case P::BrushColor: record("setBrushColor", {st.brushColor}); break;
    case P::BrushStyle: record("setBrushStyle", {st.brushStyle}); break;
    case P::PenColor: record("setPenColor", {st.penColor}); break;
    case P::PenStyle: record("setPenStyle", {st.penStyle}); break;
    case P::PenWidth: record("setPenWidth", {st.penWidth}); break;
    case P::TextToMeasure: record("setTextToMeasure", {st.textToMeasure}); break;
    case P::ParagraphToMeasure: record("setParagraphToMeasure", {st.paragraphToMeasure}); break;
    case P::MousePointer: record("setMousePointer", {st.mousePointer}); break;
    }
}

// Counts lines per newline-separated segment. With charWidth 100 and width 1000, an 11-character
// segment needs 1100 / 1000 = 1.1, rounded up to 2 lines; the 1e-9 stops a ratio that is whole up
// to float error from gaining an extra line. Empty segments, and any segment when width is zero or
// less, count as one line.
int RecordingEngine::lineCount(const QString &text, double width) const {
    int lines = 0;
    for (const QString &hard : text.split(QLatin1Char('\n'))) {
        const double advance = double(hard.size()) * charWidth;
        lines += width > 0 ? std::max(1, int(std::ceil(advance / width - 1e-9))) : 1;
    }
    return lines;
}

// The width of the longest newline-separated line: "ab\ncdef" measures 4 * 100 = 400.
double RecordingEngine::textWidth(const QString &text) const {
    qsizetype widest = 0;
    for (const QString &hard : text.split(QLatin1Char('\n')))
        widest = std::max(widest, hard.size());
    return double(widest) * charWidth;
}

// Every segment counts, including an empty one after a trailing newline, so "a\n" is 2 * 240 = 480
// high.
double RecordingEngine::textHeight(const QString &text) const {
    return double(text.split(QLatin1Char('\n')).size()) * lineHeight;
}

double RecordingEngine::paragraphHeight() const {
    return lineCount(paragraphToMeasure(), paragraphWidth()) * lineHeight;
}

// Page 1 and the margin position are set before the notifications fire, so a page-started handler
// already sees them.
void RecordingEngine::startDoc() {
    record("startDoc", {});
    m_pageCount = 1;
    placeAt(marginLeft(), marginTop());
    notifyPageCountChanged();
    notifyPageStarted();
}

void RecordingEngine::endDoc() {
    record("endDoc", {});
    // The page count is kept after the document ends so tests can still read it; only cleanUp
    // resets it.
    notifyPageEnded();
    notifyDocumentEnded();
}

void RecordingEngine::newPage() {
    record("newPage", {});
    // Page ended is raised before the count goes up, so its handler still sees the old page
    // number.
    notifyPageEnded();
    ++m_pageCount;
    placeAt(marginLeft(), marginTop());
    notifyPageCountChanged();
    notifyPageStarted();
}

bool RecordingEngine::print(bool showOptions) {
    // The call is logged before the error check, so a failing print still appears in the log.
    record("print", {showOptions});
    if (printError != 0)
        throw Error(errors::OtherNumber(printError), QStringLiteral("Erro de impressão"));
    return printAnswer;
}

// Writes no file: it only logs the path, clears any error text and reports success.
bool RecordingEngine::writePdf(const QString &path, QString *error) {
    record("writePdf", {path});
    if (error)
        error->clear();
    return true;
}

void RecordingEngine::textBox(const QString &text, double left, double top, double width, double height, bool fill) {
    record("textBox", {text, left, top, width, height, fill});
}

void RecordingEngine::paragraph(const QString &text) {
    record("paragraph", {text});
    // One line at lineHeight 240 moves currentY down by (1 + 1) * 240 = 480 and returns X to the
    // left margin.
    placeAt(marginLeft(), currentY() + (lineCount(text, paragraphWidth()) + 1) * lineHeight);
}

void RecordingEngine::drawLine(double x1, double y1, double x2, double y2) { record("drawLine", {x1, y1, x2, y2}); }

void RecordingEngine::drawRectangle(double left, double top, double right, double bottom, double corner1,
                                    double corner2) {
    record("drawRectangle", {left, top, right, bottom, corner1, corner2});
}

void RecordingEngine::drawCircle(double x, double y, double radius) { record("drawCircle", {x, y, radius}); }

void RecordingEngine::drawPicture(const QImage &picture, double x, double y, std::optional<double> width,
                                  std::optional<double> height, int alignment, double shade) {
    record("drawPicture", {picture, x, y, width ? QVariant(*width) : QVariant(),
                           height ? QVariant(*height) : QVariant(), alignment, shade});
}

void RecordingEngine::startOverlay(int page, bool keep) {
    record("startOverlay", {page, keep});
    // While an overlay is open, currentPage() reports its page instead of the page count; the 0
    // set by endOverlay means there is no overlay.
    m_overlayPage = page;
}

void RecordingEngine::endOverlay() {
    record("endOverlay", {});
    m_overlayPage = 0;
}

int RecordingEngine::find(const QString &text, bool matchCase, int firstPage, int lastPage, const QVariant &position) {
    record("find", {text, matchCase, firstPage, lastPage, position});
    // Only a page above 0 sets nextFoundRect as the found rectangle; -1 or 0 clears it to an empty
    // QRectF, and the page is returned unchanged.
    setFoundRect(nextFindPage > 0 ? nextFoundRect : QRectF());
    return nextFindPage;
}

void RecordingEngine::scrollIntoView(double left, double top, double right, double bottom) {
    record("scrollIntoView", {left, top, right, bottom});
}

void RecordingEngine::cleanUp() {
    record("cleanUp", {});
    // Only the page count is reset; the log and the overlay page are kept.
    m_pageCount = 0;
}

} // namespace zp::printing::testing
