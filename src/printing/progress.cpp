/*
 * Chooses the window the document layer reports progress to: an installed one first, else the
 * shared ZVSProcessando window when the application is a QApplication, else a silent one that
 * always answers true.
 */
#include "printing/progress.h"

#include "printing/preview/ZVSProcessando.h"

#include <QApplication>

namespace zp::printing {

namespace {

// The shared progress window.
class Processando : public ProgressWindow {
public:
    bool ActInfo(const QString &strInfoPags, const QString &Titulo) override {
        return ZVSProcessando::ActInfo(strInfoPags, Titulo);
    }
    void close() override { ZVSProcessando::closeShared(); }
};

class Silent : public ProgressWindow {
public:
    bool ActInfo(const QString &, const QString &) override { return true; }
    void close() override {}
};

Silent silent;
// Set by setProgressWindow and not owned; while non-null it overrides both built-in windows.
ProgressWindow *installed = nullptr;

} // namespace

ProgressWindow &progressWindow() {
    if (installed)
        return *installed;
    // The real window needs widgets; without them nothing is shown.
    static Processando window;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        return window;
    return silent;
}

void setProgressWindow(ProgressWindow *window) { installed = window; }

} // namespace zp::printing
