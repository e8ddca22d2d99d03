/*
 * Keeps the engine's settings and checks every write, and passes engine events to observers. A
 * setter with a check throws the invalid property value error before changing anything. Page size,
 * orientation and paper size are linked: a named paper sets both sides for the current
 * orientation, orientation swaps the sides to match, and setting either side explicitly makes the
 * paper User. The zoom is derived from the zoom mode, and the fitted modes ask fittedZoom.
 * Observers are held through EngineObservation objects, which attach when built and detach when
 * destroyed. The engine's destructor clears their back pointers, so an observation that outlives
 * its engine never calls into it.
 */
#include "printing/engine/printengine.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace zp::printing {

namespace {

// 1440 twips per inch divided by 25.4 mm per inch, about 56.69 twips per mm.
constexpr double TwipsPerMm = 1440.0 / 25.4;

struct PaperEntry {
    int code;
    double width, height; // portrait, twips
};
// Portrait sizes; setPaperSize swaps width and height for landscape. paper::User has no entry and
// keeps the current size.
constexpr PaperEntry PaperSizes[] = {
    {paper::Letter, 12240, 15840}, {paper::Legal, 12240, 20160}, {paper::Executive, 10440, 15120},
    {paper::A3, 16838, 23811},     {paper::A4, 11906, 16838},    {paper::A5, 8391, 11906},
};

double finite(double value) {
    // Rejects NaN and infinities; callers add their own range checks afterwards.
    if (!std::isfinite(value))
        throwInvalidValue();
    return value;
}

// A code of the range low..high, else the invalid value error.
int inRange(int code, int low, int high) {
    if (code < low || code > high)
        throwInvalidValue();
    return code;
}

} // namespace

void throwInvalidValue() { throw Error(errors::InvalidPropertyValue); }

// Each property goes through the engine's setter, so its checks and its written report apply here
// too.
QString EngineFont::Name() const { return m_engine->fontName(); }
void EngineFont::setName(const QString &name) { m_engine->setFontName(name); }
double EngineFont::Size() const { return m_engine->fontSize(); }
void EngineFont::setSize(double points) { m_engine->setFontSize(points); }
bool EngineFont::Bold() const { return m_engine->fontBold(); }
void EngineFont::setBold(bool on) { m_engine->setFontBold(on); }
bool EngineFont::Italic() const { return m_engine->fontItalic(); }
void EngineFont::setItalic(bool on) { m_engine->setFontItalic(on); }
bool EngineFont::Underline() const { return m_engine->fontUnderline(); }
void EngineFont::setUnderline(bool on) { m_engine->setFontUnderline(on); }

// ---- observation

EngineObservation::EngineObservation(PrintEngine &engine, PrintEngineObserver &observer)
    : m_engine(&engine), m_observer(&observer) {
    // Detached again in the destructor, unless the engine has been destroyed first.
    engine.attach(this);
}

EngineObservation::~EngineObservation() {
    if (m_engine)
        m_engine->detach(this);
}

PrintEngine::~PrintEngine() {
    // Clears each observation's engine pointer so that its destructor skips detach on a destroyed
    // engine.
    for (EngineObservation *observation : m_observations)
        if (observation)
            observation->m_engine = nullptr;
}

int PrintEngine::observerCount() const {
    // Counts only the slots that are not null, because slots emptied during a notification stay
    // until the walk ends.
    return int(std::count_if(m_observations.begin(), m_observations.end(),
                             [](const EngineObservation *o) { return o != nullptr; }));
}

void PrintEngine::attach(EngineObservation *observation) { m_observations.push_back(observation); }

void PrintEngine::detach(EngineObservation *observation) {
    const auto found = std::find(m_observations.begin(), m_observations.end(), observation);
    if (found == m_observations.end())
        return;
    // While a notification walks the list, empty the slot; it goes when the walk ends.
    if (m_notifying > 0)
        *found = nullptr;
    else
        m_observations.erase(found);
}

// Observers may start or end observations (their own included) while called:
// one ended is not called again; one started is called from the next
// notification on. Notifications may nest.
template <typename Call>
void PrintEngine::notify(Call call) {
    // Walk counts the nesting depth. Only the outermost notification compacts the list on its way
    // out, and the destructor still runs if an observer throws.
    struct Walk {
        PrintEngine &engine;
        explicit Walk(PrintEngine &e) : engine(e) { ++engine.m_notifying; }
        ~Walk() {
            if (--engine.m_notifying == 0)
                std::erase(engine.m_observations, nullptr);
        }
    } walk(*this);
    // The count is fixed at the start, so observations appended during the walk are not called
    // this time. Indexing stays valid because detach only empties slots while a walk is running.
    const std::size_t count = m_observations.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (EngineObservation *observation = m_observations[i])
            call(*observation->m_observer);
    }
}

void PrintEngine::notifyPageStarted() {
    notify([this](PrintEngineObserver &o) { o.pageStarted(*this); });
}
void PrintEngine::notifyPageEnded() {
    notify([this](PrintEngineObserver &o) { o.pageEnded(*this); });
}
void PrintEngine::notifyLayoutLine() {
    notify([this](PrintEngineObserver &o) { o.layoutLine(*this); });
}
void PrintEngine::notifyDocumentEnded() {
    notify([this](PrintEngineObserver &o) { o.documentEnded(*this); });
}
void PrintEngine::notifyZoomChanged() {
    notify([this](PrintEngineObserver &o) { o.zoomChanged(*this); });
}
void PrintEngine::notifyPreviewPageChangedByCode() {
    notify([this](PrintEngineObserver &o) { o.previewPageChangedByCode(*this); });
}
void PrintEngine::notifyPreviewPageChangedByUser() {
    notify([this](PrintEngineObserver &o) { o.previewPageChangedByUser(*this); });
}
void PrintEngine::notifyPageCountChanged() {
    notify([this](PrintEngineObserver &o) { o.pageCountChanged(*this); });
}

// ---- settings

void PrintEngine::setDeviceName(const QString &name) { store(m_state.deviceName, name, EngineProperty::DeviceName); }

void PrintEngine::setDocumentName(const QString &name) {
    store(m_state.documentName, name, EngineProperty::DocumentName);
}

void PrintEngine::setPreview(bool on) { store(m_state.preview, on, EngineProperty::Preview); }

void PrintEngine::setPhysicalPage(bool on) { store(m_state.physicalPage, on, EngineProperty::PhysicalPage); }

void PrintEngine::setDirectPrinting(bool on) { store(m_state.directPrinting, on, EngineProperty::DirectPrinting); }

int PrintEngine::startSetting(int index) const {
    // There are only two start settings, at indexes 0 and 1.
    if (index < 0 || index > 1)
        throwInvalidValue();
    return m_state.startSettings[index];
}

void PrintEngine::setStartSetting(int index, int value) {
    if (index < 0 || index > 1)
        throwInvalidValue();
    m_state.startSettings[index] = value;
    written(index == 0 ? EngineProperty::StartSetting0 : EngineProperty::StartSetting1);
}

void PrintEngine::setOrientation(int code) {
    if (code != orientation::Portrait && code != orientation::Landscape)
        throwInvalidValue();
    m_state.orientation = code;
    const bool landscape = code == orientation::Landscape;
    // Swaps only when the sides disagree with the orientation, so a square page or one that
    // already matches stays as it is. For example, A4 at 11906x16838 set to landscape becomes
    // 16838x11906.
    if ((landscape && m_state.pageWidth < m_state.pageHeight) || (!landscape && m_state.pageWidth > m_state.pageHeight))
        std::swap(m_state.pageWidth, m_state.pageHeight);
    written(EngineProperty::Orientation);
}

void PrintEngine::setPaperSize(int code) {
    if (code != paper::User) {
        // An unknown code throws before anything changes.
        const auto entry = std::find_if(std::begin(PaperSizes), std::end(PaperSizes),
                                        [code](const PaperEntry &e) { return e.code == code; });
        if (entry == std::end(PaperSizes))
            throwInvalidValue();
        const bool landscape = m_state.orientation == orientation::Landscape;
        // For example, A5 in landscape gets width 11906 and height 8391.
        m_state.pageWidth = landscape ? entry->height : entry->width;
        m_state.pageHeight = landscape ? entry->width : entry->height;
    }
    m_state.paperSize = code;
    written(EngineProperty::PaperSize);
}

void PrintEngine::setPageWidth(double twips) {
    // The negated comparison rejects zero and negative values. Setting either side makes the paper
    // User, since the size may no longer match a named paper.
    if (!(finite(twips) > 0))
        throwInvalidValue();
    m_state.pageWidth = twips;
    m_state.paperSize = paper::User;
    written(EngineProperty::PageWidth);
}

void PrintEngine::setPageHeight(double twips) {
    if (!(finite(twips) > 0))
        throwInvalidValue();
    m_state.pageHeight = twips;
    m_state.paperSize = paper::User;
    written(EngineProperty::PageHeight);
}

bool PrintEngine::showPreviewPage(int page, bool byUser) {
    // Clamps into 1..pageCount, using 1 when there are no pages; for example, 7 with 5 pages shows
    // page 5. The write is always reported, but observers hear only of a real change, tagged with
    // whether the user made it.
    const int clamped = std::clamp(page, 1, std::max(1, pageCount()));
    const bool changed = clamped != m_state.previewPage;
    m_state.previewPage = clamped;
    written(EngineProperty::PreviewPage);
    if (changed) {
        if (byUser)
            notifyPreviewPageChangedByUser();
        else
            notifyPreviewPageChangedByCode();
    }
    return changed;
}

void PrintEngine::setPreviewPage(int page) { showPreviewPage(page, false); }

int PrintEngine::zoom() const {
    // The remaining modes are fitted to the view and computed by fittedZoom each time they are
    // read.
    switch (m_state.zoomMode) {
    case zoommode::Percentage: return m_state.zoom;
    case zoommode::ReducedPages: return 25;
    case zoommode::ActualSize: return 100;
    default: return fittedZoom(m_state.zoomMode);
    }
}

void PrintEngine::setZoom(int percent) {
    // Writing the zoom already in force reports the write but skips the range check and keeps the
    // mode. For example, writing 51 while a whole-page fit gives 51 leaves the fitted mode in
    // place.
    if (percent == zoom()) {
        written(EngineProperty::Zoom);
        return;
    }
    if (percent < 10 || percent > 400)
        throwInvalidValue();
    m_state.zoom = percent;
    // Any other valid value fixes the zoom, so the mode becomes Percentage.
    m_state.zoomMode = zoommode::Percentage;
    written(EngineProperty::Zoom);
    notifyZoomChanged();
}

void PrintEngine::setZoomMode(int mode) {
    if (mode < zoommode::Percentage || mode > zoommode::ActualSize)
        throwInvalidValue();
    const bool changed = mode != m_state.zoomMode;
    m_state.zoomMode = mode;
    written(EngineProperty::ZoomMode);
    if (changed)
        notifyZoomChanged();
}

void PrintEngine::setMarginLeft(double twips) { store(m_state.marginLeft, finite(twips), EngineProperty::MarginLeft); }

void PrintEngine::setMarginTop(double twips) { store(m_state.marginTop, finite(twips), EngineProperty::MarginTop); }

void PrintEngine::setMarginRight(double twips) {
    store(m_state.marginRight, finite(twips), EngineProperty::MarginRight);
}

void PrintEngine::setMarginBottom(double twips) {
    store(m_state.marginBottom, finite(twips), EngineProperty::MarginBottom);
}

void PrintEngine::setMarginHeader(double twips) {
    store(m_state.marginHeader, finite(twips), EngineProperty::MarginHeader);
}

void PrintEngine::setMarginFooter(double twips) {
    store(m_state.marginFooter, finite(twips), EngineProperty::MarginFooter);
}

void PrintEngine::setCurrentX(double twips) { store(m_state.currentX, finite(twips), EngineProperty::CurrentX); }

void PrintEngine::setCurrentY(double twips) { store(m_state.currentY, finite(twips), EngineProperty::CurrentY); }

void PrintEngine::setTextAlign(int code) {
    store(m_state.textAlign, inRange(code, align::LeftTop, align::JustMiddle), EngineProperty::TextAlign);
}

void PrintEngine::setIndentFirst(double twips) {
    store(m_state.indentFirst, finite(twips), EngineProperty::IndentFirst);
}

void PrintEngine::setLineSpacing(const QString &spacing) {
    // Accepts a non-negative decimal followed by mm, in any case and with blanks around it, such
    // as "12mm", " 4.5 MM " or ".5mm".
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+(\\.\\d*)?|\\.\\d+)\\s*mm\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    double twips = 0;
    // Blank or all-space text clears the spacing to 0, which means the font's own pitch. For
    // example, "5mm" gives 5 x 56.69, about 283.5 twips. The text is kept as given.
    if (!spacing.trimmed().isEmpty()) {
        const auto match = form.match(spacing);
        if (!match.hasMatch())
            throwInvalidValue();
        twips = match.captured(1).toDouble() * TwipsPerMm;
    }
    m_state.lineSpacing = spacing;
    m_state.lineSpacingTwips = twips;
    written(EngineProperty::LineSpacing);
}

void PrintEngine::setFontName(const QString &name) {
    // A name of only blanks is rejected; an accepted name is stored untrimmed.
    if (name.trimmed().isEmpty())
        throwInvalidValue();
    m_state.font.name = name;
    written(EngineProperty::FontName);
}

void PrintEngine::setFontSize(double points) {
    // The size must be finite, above 0 and at most 1638 points.
    if (!(finite(points) > 0) || points > 1638)
        throwInvalidValue();
    m_state.font.size = points;
    written(EngineProperty::FontSize);
}

void PrintEngine::setFontBold(bool on) { store(m_state.font.bold, on, EngineProperty::FontBold); }

void PrintEngine::setFontItalic(bool on) { store(m_state.font.italic, on, EngineProperty::FontItalic); }

void PrintEngine::setFontUnderline(bool on) { store(m_state.font.underline, on, EngineProperty::FontUnderline); }

void PrintEngine::setFontStrikethru(bool on) { store(m_state.font.strikeout, on, EngineProperty::FontStrikethru); }

void PrintEngine::setTextColor(qint32 colour) { store(m_state.textColor, colour, EngineProperty::TextColor); }

void PrintEngine::setBrushColor(qint32 colour) { store(m_state.brushColor, colour, EngineProperty::BrushColor); }

void PrintEngine::setBrushStyle(int code) {
    // Brush codes must lie between Solid and DiagonalCross.
    store(m_state.brushStyle, inRange(code, brush::Solid, brush::DiagonalCross), EngineProperty::BrushStyle);
}

void PrintEngine::setPenColor(qint32 colour) { store(m_state.penColor, colour, EngineProperty::PenColor); }

void PrintEngine::setPenStyle(int code) {
    store(m_state.penStyle, inRange(code, pen::Solid, pen::None), EngineProperty::PenStyle);
}

void PrintEngine::setPenWidth(double twips) {
    // Zero is allowed, and PenSpec draws zero as a hairline.
    if (finite(twips) < 0)
        throwInvalidValue();
    m_state.penWidth = twips;
    written(EngineProperty::PenWidth);
}

void PrintEngine::setTextToMeasure(const QString &text) {
    store(m_state.textToMeasure, text, EngineProperty::TextToMeasure);
}

void PrintEngine::setParagraphToMeasure(const QString &text) {
    store(m_state.paragraphToMeasure, text, EngineProperty::ParagraphToMeasure);
}

void PrintEngine::setMousePointer(int pointer) { store(m_state.mousePointer, pointer, EngineProperty::MousePointer); }

} // namespace zp::printing
