/*
 * Converts a style set to and from its stored text, one character per style in enum order.
 */
#include "app/FontStyle.h"

namespace quill {

QString fontStyleToText(FontStyles styles)
{
    // Starts as all '0', so only the styles in the set need writing.
    QString text(fontStyleCount, QLatin1Char('0'));
    for (int i = 0; i < fontStyleCount; ++i) {
        if (styles.contains(FontStyle(i)))
            text[i] = QLatin1Char('1');
    }
    return text;
}

FontStyles fontStyleFromText(const QString& text)
{
    FontStyles styles;
    for (int i = 0; i < fontStyleCount && i < text.size(); ++i) {
        if (text[i] == QLatin1Char('1'))
            styles.insert(FontStyle(i));
    }
    return styles;
}

} // namespace quill
