#pragma once
// The PDF export dialog of the preview.

namespace zp {

namespace printing {
class PageView;
} // namespace printing

class ZVSExportPDF {
public:
    // Opens the export dialog over the document the view shows.
    static void ShowExport(printing::PageView *VsPrinterCTL);
};

} // namespace zp
