#include "platform/ui/color.h"

#include <QApplication>
#include <QPalette>

namespace zp::ui {

namespace {

// System colour index (the low byte of a negative colour number) to a palette role.
bool systemRole(int index, QPalette::ColorGroup &group, QPalette::ColorRole &role) {
    group = QPalette::Active;
    switch (index) {
    case 1:
    case 12: role = QPalette::Dark; return true;      // desktop, application workspace
    case 4: role = QPalette::Window; return true;     // menu
    case 5: role = QPalette::Base; return true;       // window background
    case 7: role = QPalette::WindowText; return true; // menu text
    case 8: role = QPalette::Text; return true;       // window text
    case 13: role = QPalette::Highlight; return true;
    case 14: role = QPalette::HighlightedText; return true;
    case 15: role = QPalette::Button; return true; // button face
    case 16: role = QPalette::Dark; return true;   // button shadow
    case 17:
        group = QPalette::Disabled;
        role = QPalette::Text;
        return true; // grey text
    case 18: role = QPalette::ButtonText; return true;
    case 20: role = QPalette::Light; return true; // 3D highlight
    case 23: role = QPalette::ToolTipText; return true;
    case 24: role = QPalette::ToolTipBase; return true;
    default: return false;
    }
}

} // namespace

QColor toQColor(qint32 colour) {
    if (colour < 0) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        const QPalette palette =
            qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::palette() : QPalette();
        if (systemRole(colour & 0xFF, group, role))
            return palette.color(group, role);
        return palette.color(QPalette::Active, QPalette::Text);
    }
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace zp::ui
