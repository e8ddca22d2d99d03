// Empty definitions so this branch links on its own; the real members
// replace this file.

#include "printing/cPrinter.h"
#include "printing/preview/ZVSExportPDF.h"

namespace zp {

void ZVSExportPDF::ShowExport(printing::PageView *) {}

void cPrinter::ExportExcel() {}

} // namespace zp
