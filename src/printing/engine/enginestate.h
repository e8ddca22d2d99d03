#pragma once
// The settings an engine holds for the document being built: page set-up,
// margins, position, text layout, font, pen, brush and the rest. The base
// engine keeps them and checks every write (printengine.h); an engine
// reads them when it lays out or draws.

#include <QString>
#include <QtGlobal>

namespace zp::printing {

struct FontSpec {
    QString name = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    bool operator==(const FontSpec &) const = default;
};

// One value each; the names follow the engine's members.
enum class EngineProperty {
    DeviceName,
    DocumentName,
    Preview,
    PhysicalPage,
    DirectPrinting,
    StartSetting0,
    StartSetting1,
    Orientation,
    PaperSize,
    PageWidth,
    PageHeight,
    PreviewPage,
    Zoom,
    ZoomMode,
    MarginLeft,
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginHeader,
    MarginFooter,
    CurrentX,
    CurrentY,
    TextAlign,
    IndentFirst,
    LineSpacing,
    FontName,
    FontSize,
    FontBold,
    FontItalic,
    FontUnderline,
    FontStrikethru,
    TextColor,
    BrushColor,
    BrushStyle,
    PenColor,
    PenStyle,
    PenWidth,
    TextToMeasure,
    ParagraphToMeasure,
    MousePointer,
};

struct EngineState {
    QString deviceName;
    QString documentName;
    bool preview = true;
    bool physicalPage = false;
    bool directPrinting = true;
    int startSettings[2] = {0, 0};
    int orientation = 0; // orientation::
    int paperSize = 9;   // paper::A4
    double pageWidth = 11906;
    double pageHeight = 16838;
    int previewPage = 1;
    int zoom = 100;   // the percentage of zoommode::Percentage
    int zoomMode = 4; // zoommode::ActualSize

    double marginLeft = 1440, marginTop = 1440, marginRight = 1440, marginBottom = 1440;
    double marginHeader = 0, marginFooter = 0;
    double currentX = 1440, currentY = 1440;
    int textAlign = 0;
    double indentFirst = 0;
    QString lineSpacing;
    double lineSpacingTwips = 0; // 0: the font's own pitch

    FontSpec font;
    qint32 textColor = 0;
    qint32 brushColor = 0xFFFFFF;
    int brushStyle = 1; // brush::Transparent
    qint32 penColor = 0;
    int penStyle = 0; // pen::Solid
    double penWidth = 0;

    QString textToMeasure;
    QString paragraphToMeasure;
    int mousePointer = 0;
};

} // namespace zp::printing
