#pragma once
// The only drawing code of the engine: one page onto a painter whose
// transform maps twips to the device (the view, a printer, a PDF file, an image).
//
// Lines keep their look in page units on every device: a hairline (pen
// width 0) is one device pixel wide and its dashes and dots are laid out in
// twips (HairlineDashUnit a unit), not in device pixels. On a screen a pen
// thinner than one pixel is drawn one pixel wide, so it shows at any zoom;
// on paper it keeps its width.

#include "printing/engine/pagemodel.h"

class QPainter;

namespace zp::printing {

enum class Surface { Paper, Screen };

// The dash unit of hairlines, twips: one pixel at 96 dpi, so the view at
// actual size shows the pattern a printer and a PDF file get.
constexpr double HairlineDashUnit = 15;

void renderPage(QPainter &painter, const Page &page, Surface surface = Surface::Paper);

// The painter scale for a device of the given resolution (dots per inch).
inline double twipsScale(double dotsPerInch) { return dotsPerInch / 1440.0; }

} // namespace zp::printing
