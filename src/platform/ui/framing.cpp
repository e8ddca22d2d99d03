/*
 * Places top-level windows by their outer rectangle and restores modal tool windows that a window
 * manager minimises. keepOuterRect attaches an OuterRectKeeper child to the window. The keeper
 * sets the client geometry from the outer rectangle the callback returns for the current frame
 * margins. After each show, a 20 ms timer applies it again until the frame geometry matches on
 * five ticks in a row, or three seconds pass. offerNoMinimiseOrMaximise rewrites the window flags
 * and attaches a ModalStaysShown child. Both helpers find their child by object name, so calling
 * them again never leaves two helpers on one window.
 */
#include "platform/ui/framing.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace zp::ui {

namespace {

constexpr int kTickMs = 20;
constexpr int kMaxShownTicks = 150; // 3 seconds shown
// Five ticks in a row with the frame in place (5 × 20 ms = 100 ms) stop the timer early; a window
// manager that moves the window within that span resets the count.
constexpr int kSteadyTicks = 5;

// Sets the window's client rectangle until its outer rectangle is the one
// asked for; lives as a child of the window.
class OuterRectKeeper : public QObject {
public:
    // Parented to the window, so it is deleted with it. apply runs at once with whatever margins
    // exist, which are zero before framing. The timer starts here only if the window is already
    // shown; otherwise the Show event starts it.
    OuterRectKeeper(QWidget *window, OuterRectFor outer, bool fixedSize)
        : QObject(window), m_window(window), m_outer(std::move(outer)), m_fixed(fixedSize) {
        // keepOuterRect finds and deletes an earlier keeper by this exact name.
        setObjectName(QStringLiteral("zpOuterRectKeeper"));
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, &OuterRectKeeper::tick);
        window->installEventFilter(this);
        apply();
        if (window->isVisible())
            m_timer.start();
    }

protected:
    // Each Show resets both counters, so a window hidden and shown again gets a fresh three
    // seconds. Returning false lets the window handle the event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_shownTicks = 0;
            m_steady = 0;
            apply();
            m_timer.start();
        }
        return false;
    }

private:
    QRect target(const QMargins &frame) const { return m_outer(frame); }

    // Exact equality: a frame one pixel off counts as not placed.
    bool placed(const QMargins &frame) const { return m_window->frameGeometry() == target(frame); }

    // Example: margins (4,30,4,4) and outer (100,100,800,630) give client (104,130,792,596). Each
    // side is kept at least 1 pixel, so margins wider than the outer rectangle still give a valid
    // size.
    void apply() {
        const QMargins frame = frameMarginsOf(m_window);
        const QRect outer = target(frame);
        const QRect client = outer.marginsRemoved(frame);
        const QSize size(std::max(1, client.width()), std::max(1, client.height()));
        if (m_fixed)
            m_window->setFixedSize(size);
        m_window->setGeometry(QRect(client.topLeft(), size));
    }

    // Stops for good when the window is gone, hidden, or past 150 ticks. Ticks spent waiting for a
    // frame count toward that limit.
    void tick() {
        if (!m_window || !m_window->isVisible() || ++m_shownTicks > kMaxShownTicks) {
            m_timer.stop();
            return;
        }
        const QMargins frame = frameMarginsOf(m_window);
        if (frame.isNull())
            return; // not framed yet
        // A miss resets the steady count, so only consecutive matches end the timer early.
        if (!placed(frame)) {
            m_steady = 0;
            apply();
        } else if (++m_steady >= kSteadyTicks) {
            m_timer.stop();
        }
    }

    // Null once the window is destroyed, which tick checks first.
    QPointer<QWidget> m_window;
    OuterRectFor m_outer;
    bool m_fixed;
    QTimer m_timer;
    int m_shownTicks = 0;
    int m_steady = 0;
};

// Brings a modal window back when the window manager minimises it all the
// same (openbox offers to minimise any window, and takes the windows under a
// dialog along): a modal window hidden away leaves the program blocked and
// out of sight. Lives as a child of the window.
class ModalStaysShown : public QObject {
public:
    // offerNoMinimiseOrMaximise creates at most one, found by this name.
    explicit ModalStaysShown(QWidget *window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("zpModalStaysShown"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The restore is posted to the event loop, so the state change in progress completes
        // before it is undone. The lambda checks again because the window may since be closed,
        // hidden or restored. Being tied to this object, the lambda is dropped if the helper is
        // deleted first.
        if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isModal() &&
            m_window->isMinimized())
            QTimer::singleShot(0, this, [this] {
                if (!m_window || !m_window->isVisible() || !m_window->isMinimized())
                    return;
                // Only the minimised bit is cleared; maximised or full-screen bits stay.
                m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
                m_window->raise();
                m_window->activateWindow();
            });
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

// Example: frame (100,100,800,630) and client (104,130,792,596) give left 4, top 30, right 899−895
// = 4 and bottom 729−725 = 4, since QRect's right and bottom are inclusive.
QMargins frameMarginsOf(const QWidget *window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// A null window or an empty callback does nothing. The earlier keeper is deleted before the new
// one is made, so only one filter and timer act on the window.
void keepOuterRect(QWidget *window, OuterRectFor outer, bool fixedSize) {
    if (!window || !outer)
        return;
    delete window->findChild<QObject *>(QStringLiteral("zpOuterRectKeeper"), Qt::FindDirectChildrenOnly);
    new OuterRectKeeper(window, std::move(outer), fixedSize);
}

void offerNoMinimiseOrMaximise(QWidget *window) {
    if (!window)
        return;
    // The window type is an enumerated value inside Type_Mask, so it is cleared before Tool is
    // set; OR-ing two types would give a third. CustomizeWindowHint lets the remaining hints
    // decide the title-bar buttons.
    Qt::WindowFlags flags = window->windowFlags() & ~Qt::WindowType_Mask;
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    window->setWindowFlags(flags | Qt::Tool | Qt::CustomizeWindowHint);
    if (!window->findChild<QObject *>(QStringLiteral("zpModalStaysShown"), Qt::FindDirectChildrenOnly))
        new ModalStaysShown(window);
}

// All four must hold; windowType() compares the masked type, so a dialog with the button hints
// cleared does not count.
bool offersNoMinimiseOrMaximise(const QWidget *window) {
    const Qt::WindowFlags flags = window->windowFlags();
    return window->windowType() == Qt::Tool && (flags & Qt::CustomizeWindowHint) &&
           !(flags & Qt::WindowMinimizeButtonHint) && !(flags & Qt::WindowMaximizeButtonHint);
}

} // namespace zp::ui
