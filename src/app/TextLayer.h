#pragma once

#include "app/FontStyle.h"
#include "vector/VectorObject.h"

#include <cstdint>

#include <QString>

namespace quill {

class VectorView;

// What the text layer dialog asks for.
struct TextLayerRequest {
    QString text; // empty: the default caption
    QString fontName = QStringLiteral("Arial");
    std::int32_t fontSize = 8; // points
    Color color = 0;
    FontStyles fontStyle;
    bool shadow = true;
    bool antialias = true;
};

// The caption a text layer gets when no text was given.
QString defaultTextCaption();

// The font of a request as text objects take it: its size in picture pixels at 96 per inch.
ColoredFont textLayerFont(const TextLayerRequest& request);

// The height of a text layer's picture: the point size taken as pixels plus 10, as long as that
// holds the line of text; a taller line (large fonts) gets its own height plus 10 instead, so that
// no glyph is cut. The text box is 5 pixels lower than the picture.
std::int32_t textLayerHeight(std::int32_t fontSize, std::int32_t lineHeight);

// Adds a layer on top of the stack, sized to the text, and burns the text into it through a
// temporary text object of the view; the new layer is current. Returns its index.
std::int32_t addTextLayer(VectorView& view, const TextLayerRequest& request);

} // namespace quill
