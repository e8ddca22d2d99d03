#pragma once
// What the document layer asks of the printing progress window: show the page
// being printed (false when the user cancelled) and close. The progress window
// ZVSProcessando answers unless another is installed; without a widget
// application the answer is always "go on" and nothing is shown.

#include <QString>

namespace zp::printing {

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual bool ActInfo(const QString &strInfoPags, const QString &Titulo) = 0;
    virtual void close() = 0;
};

// The window in use; never null.
ProgressWindow &progressWindow();
// Installs a window (nullptr: back to the silent one). Not owned.
void setProgressWindow(ProgressWindow *window);

} // namespace zp::printing
