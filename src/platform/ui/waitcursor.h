#pragma once
// Shows the hourglass pointer while alive and restores the pointer on every
// exit, error paths included. Guards nest. Off the application's thread a
// guard does nothing.

namespace zp::ui {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // Restores the pointer now (before a message box, say); idempotent.
    void restore();

    // True while any guard shows the hourglass.
    static bool isShown();

private:
    bool m_active = false;
};

} // namespace zp::ui
