#pragma once

#include "layers/LayerStack.h"
#include "view/IntRect.h"
#include "view/Interaction.h"
#include "view/LayerPlacements.h"
#include "view/ViewGeometry.h"

#include <cstdint>
#include <span>

namespace quill {

class TargetRows;

// Frames, grips, shading and background drawn in place of the painter's own (the view passes its
// host's drawing here); each returns false to leave the default.
class PaintDecorations {
  public:
    virtual bool decorateBackground(Bitmap& target, const IntRect& whole) = 0;
    virtual bool decorateLayerBox(Bitmap& target, std::int32_t layer) = 0;
    virtual bool decorateLayerGrip(Bitmap& target, std::int32_t layer, int grip, const IntRect& rect) = 0;

  protected:
    ~PaintDecorations() = default;
};

// How one composition is painted.
struct PaintOptions {
    Color background = 0;
    // Limits the drawing (client pixels, right and bottom excluded); null for all.
    const IntRect* updateRect = nullptr;
    // Fill the background first.
    bool withBackground = false;
    // Draw frames, grips and the outer shading after their layers.
    bool withFrames = false;
    // Layers are drawn with their alpha planes.
    bool useAlpha = false;
    // Every layer has the picture's size and is drawn through the view's tables.
    bool layersSync = false;
    // The filter of layers drawn at another size that have none of their own.
    Resampling zoomFilter = Resampling::None;
    // A grip is being dragged: magnifiers keep their buffer size and are stretched instead.
    bool keepLensSize = false;
    // Frames of layers other than the current one.
    bool drawAllBoxes = false;
    // The mouse items, which decide the current layer's frame and grips.
    InteractionSet interaction = 0;
    // Where each painted layer landed is written here; null records nothing.
    LayerPlacements* placements = nullptr;
    PaintDecorations* decorations = nullptr;
};

// Composes a stack bottom-up into a 24-bit target through a geometry. It keeps no state between
// compositions and reads the geometry as a value, so it may run on a copy of a view's geometry or
// on one built for the purpose. Where each layer landed goes to the options' placements, if any.
// The stack is taken as const (its list is not changed), yet a composition writes into some of
// its layers' buffers: a magnifier's buffer is replaced by what lies under its lens (brought to
// the layer's display size unless keepLensSize, made 24-bit, its alpha plane reshaped); a mask is
// converted to 8-bit grey for good; and a masked layer is drawn with the mask's alpha installed in
// place of its own plane, which is put back afterwards.
class StackPainter {
  public:
    StackPainter(const LayerStack& stack, const ViewGeometry& geometry, const PaintOptions& options)
        : stack_(stack), geometry_(geometry), options_(options)
    {
    }

    // rowTable holds the start of every target row (empty: the rows are looked up). Throws
    // std::invalid_argument for a target that is not 24-bit or a table shorter than the target.
    void paint(Bitmap& target, std::span<std::uint8_t* const> rowTable);

    // The filter a layer is drawn with: its own or the zoom filter when it is drawn at another size
    // (own display size or zoom other than 100 %), else Resampling::None.
    static Resampling layerFilter(const Layer& layer, const ViewGeometry& geometry, Resampling zoomFilter);

    // The client rectangle a magnifier enlarges (right and bottom excluded).
    static IntRect magnifierSourceRect(const Layer& layer, const ViewGeometry& geometry);

  private:
    struct Pass;
    bool isPaintable(const Layer& layer) const;
    bool isMagnifier(std::int32_t index) const;
    bool atNaturalPlace(std::int32_t index) const;
    void paintLayer(Pass& pass, std::int32_t index);
    void composePending(Pass& pass);
    bool hasMarks(std::int32_t index) const;
    void paintBackground(Pass& pass, const Layer* first, bool skippable);
    bool backgroundCovered(const Pass& pass, const Layer& first) const;
    LayerPlacement placeAtViewRect() const;
    LayerPlacement placeByOrigin(const Layer& layer) const;
    bool renderLayer(Pass& pass, Layer& layer, const DrawingInfo& info, bool viewTables, Resampling filter);
    void drawLayerMarks(Bitmap& target, std::int32_t index, const IntRect& screenBox);
    void refreshMagnifier(const TargetRows& target, Layer& layer, Resampling filter);

    const LayerStack& stack_;
    const ViewGeometry& geometry_;
    const PaintOptions& options_;
};

} // namespace quill
