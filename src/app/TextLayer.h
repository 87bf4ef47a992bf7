#pragma once

#include "app/FontStyle.h"
#include "layers/TextLayerRecord.h"
#include "view/IntRect.h"
#include "vector/VectorObject.h"

#include <cstdint>

#include <QString>

namespace quill {

class Layer;
class LayerView;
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
    // Only glyphs and shadow cover what lies below; otherwise the text sits on an opaque box.
    bool transparentBackground = true;
};

// The colour of an opaque text box: white, whatever the stack holds, so that the box looks the same
// wherever and whenever the layer is made or drawn again.
inline constexpr Color textBoxColor = colorWhite;

// The request as the layer keeps it, and back.
TextLayerRecord textRecordOf(const TextLayerRequest& request);
TextLayerRequest textRequestOf(const TextLayerRecord& record);

// The caption a text layer gets when no text was given.
QString defaultTextCaption();

// The font of a request as text objects take it: its size in picture pixels at 96 per inch.
ColoredFont textLayerFont(const TextLayerRequest& request);

// The height of a text layer's box: the point size taken as pixels plus 10, as long as that holds
// the line of text; a taller line (large fonts) gets its own height plus 10 instead, so that no
// glyph is cut. The text object is 5 pixels lower than the box.
std::int32_t textLayerHeight(std::int32_t fontSize, std::int32_t lineHeight);

// Room around a transparent text layer's box, so that the soft shadow fades out inside the picture
// instead of being cut at its edge; 0 without a shadow or on an opaque box.
std::int32_t textLayerPadding(const TextLayerRequest& request);

// The part of layer 0's picture the view shows, in picture coordinates (empty when none shows).
IntRect visiblePictureRect(const LayerView& view);

// Draws the request into the current layer, whose picture it replaces by one sized to the text (a
// 24-bit picture: with an alpha plane on a transparent background, else filled with textBoxColor
// and without one), through a temporary text object of the view, and keeps the request with the
// layer as its text record.
void drawTextLayer(VectorView& view, const TextLayerRequest& request);

// Adds a layer on top of the stack and draws the request into it; the new layer is current and
// centred on the visible part of the picture (starting at its left or top edge when it is larger
// than that). Returns its index.
std::int32_t addTextLayer(VectorView& view, const TextLayerRequest& request);

// Draws the current layer again from a new request. The text stays where it was: the layer's
// corner moves only by a change of the shadow's room, and a display size the user gave it keeps its
// scale.
void redrawTextLayer(VectorView& view, const TextLayerRequest& request);

} // namespace quill
