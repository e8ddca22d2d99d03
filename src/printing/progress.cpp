#include "printing/progress.h"

namespace zp::printing {

namespace {

class Silent : public ProgressWindow {
public:
    bool ActInfo(const QString &, const QString &) override { return true; }
    void close() override {}
};

Silent silent;
ProgressWindow *installed = nullptr;

} // namespace

ProgressWindow &progressWindow() { return installed ? *installed : silent; }

void setProgressWindow(ProgressWindow *window) { installed = window; }

} // namespace zp::printing
