#pragma once

#include <cstdint>

#include <QString>

#include "app/FontStyle.h"
#include "pixels/PixelTypes.h"

class QSettings;

namespace quill {

// The user's preferences, read once when the main window is built and written when it closes.
struct Settings {
    bool showSuggestions = true;
    Color textColor = 0;
    QString textFontName = QStringLiteral("Arial");
    std::int32_t textFontSize = 8;
    FontStyles textFontStyle;
    // The text layer dialog's "Transparent background".
    bool textTransparentBackground = true;
    // The store could not be read as a whole (its file is damaged): what it lacked reads as the
    // defaults, and writing the settings replaces it.
    bool storeWasDamaged = false;
};

// Font sizes outside this range are taken as damaged and read as the default.
inline constexpr std::int32_t minFontSize = 1;
inline constexpr std::int32_t maxFontSize = 1000;

// The per-user store: QSettings("Brindlecote", "Quillmoor"), groups "Options", "Text" and
// "Recent"; other parts of the window keep their own keys there too.
QSettings programStore();

// Missing or unreadable values read as the defaults of Settings.
Settings readSettings();
Settings readSettings(QSettings& store);

// Writes every value, changed or not. Throws std::runtime_error when the store cannot be
// written (a store that was damaged when read is not a failure once rewritten).
void writeSettings(const Settings& settings);
void writeSettings(QSettings& store, const Settings& settings);

} // namespace quill
