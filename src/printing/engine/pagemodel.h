#pragma once
// The engine's document: a list of pages, each a display list in twips from
// the paper's top-left corner. Text items keep the breaks and positions fixed
// at layout, so every device draws the same lines at the same places.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <variant>
#include <vector>

namespace zp::printing {

struct PenSpec {
    QColor colour = Qt::black;
    int style = 0;    // pen:: codes
    double width = 0; // twips; 0 a hairline
};

struct BrushSpec {
    QColor colour = Qt::white;
    int style = 1; // brush:: codes
};

// One laid-out line of text (of a paragraph or a text box).
struct TextItem {
    QString text;
    QFont font; // pixel size in twips (see textmetrics.h)
    QColor colour;
    double left = 0; // of the first character
    double baseline = 0;
    double ascent = 0;
    double descent = 0;
    double width = 0;       // advance of the whole line, justification included
    double wordSpacing = 0; // extra advance per blank (justified lines)
};

struct LineItem {
    QPointF from, to;
    PenSpec pen;
};

struct RectItem {
    QRectF rect;
    double radiusX = 0, radiusY = 0;
    PenSpec pen;
    BrushSpec brush;
    bool outline = true; // false: fill only (a filled text box)
};

struct CircleItem {
    QPointF centre;
    double radius = 0;
    PenSpec pen;
    BrushSpec brush;
};

struct PictureItem {
    QImage image; // shared, so one picture on many pages is held once
    QRectF target;
    double opacity = 1;
};

using PageItem = std::variant<TextItem, LineItem, RectItem, CircleItem, PictureItem>;

struct Page {
    double width = 0;
    double height = 0;
    std::vector<PageItem> items;
};

} // namespace zp::printing
