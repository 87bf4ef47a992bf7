/*
 * Turns colour values that name a system colour into plain 0x00BBGGRR colours: the index is looked
 * up in a table of palette roles, and that role's active colour is read. All other values just
 * lose their top byte.
 */
#include "pixels/SystemColor.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace quill {

namespace {

// Palette role of each system colour index 0..24.
constexpr std::array<QPalette::ColorRole, 25> systemRoles = {
    QPalette::Mid,
    QPalette::Window,
    QPalette::Highlight,
    QPalette::Mid,
    QPalette::Window,
    QPalette::Base,
    QPalette::Shadow,
    QPalette::WindowText,
    QPalette::Text,
    QPalette::HighlightedText,
    QPalette::Window,
    QPalette::Window,
    QPalette::Mid,
    QPalette::Highlight,
    QPalette::HighlightedText,
    QPalette::Button,
    QPalette::Dark,
    QPalette::PlaceholderText,
    QPalette::ButtonText,
    QPalette::Text,
    QPalette::Light,
    QPalette::Shadow,
    QPalette::Midlight,
    QPalette::ToolTipText,
    QPalette::ToolTipBase,
};

} // namespace

Color resolveColor(Color value)
{
    // Example: 0x12336699 has top byte 0x12, so 0x00336699 comes back; 0xFF000005 takes index 5
    // and so the Base role.
    if ((value >> 24) != 0xFF)
        return value & 0x00FFFFFF;
    const unsigned index = value & 0xFF;
    // Indexes past the 25 roles give black.
    if (index >= systemRoles.size())
        return 0;
    // qobject_cast yields null both without an application and under a non-GUI one, so the default
    // scheme is used in both cases.
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette(Qt::lightGray);
    const QColor colour = palette.color(QPalette::Active, systemRoles[index]);
    return makeColor(std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue()));
}

} // namespace quill
