#pragma once
// The only drawing code of the engine: one page onto a painter whose
// transform maps twips to the device (the view, a printer, a PDF file, an image).

#include "printing/engine/pagemodel.h"

class QPainter;

namespace zp::printing {

void renderPage(QPainter &painter, const Page &page);

// The painter scale for a device of the given resolution (dots per inch).
inline double twipsScale(double dotsPerInch) { return dotsPerInch / 1440.0; }

} // namespace zp::printing
