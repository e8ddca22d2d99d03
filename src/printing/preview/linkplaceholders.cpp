// Empty definitions so this branch links on its own; the real members
// replace this file.

#include "printing/cPrinter.h"

namespace zp {

void cPrinter::ExportExcel() {}

} // namespace zp
