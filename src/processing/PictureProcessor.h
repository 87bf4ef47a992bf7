#pragma once

#include "processing/PreviewPage.h"
#include "processing/UndoHistory.h"

#include <memory>

class QString;

namespace quill {

struct Adjustment;
class Bitmap;
class PictureHost;

// The processing component: operations on the current picture of the host it is attached to,
// built on OpenCV over views of the picture's rows. Each operation works on a copy of the picture
// (pixels and alpha plane), which replaces the picture once it is done; one that throws or is
// cancelled leaves the picture as it was.
// With automatic undo on (the default) the copy of a finished operation is its undo step: it goes
// to the host's undo sink, or to the processor's own undo history when the host has none, whose
// newest step undo() puts back. With automatic format conversion on (the default) a picture whose
// format an operation cannot take is converted first: to black and white for noise removal, to
// Rgb24 (or Gray8 for a grey picture where no colour is needed) for the adjustments.
class PictureProcessor {
  public:
    explicit PictureProcessor(PictureHost& host);
    ~PictureProcessor();

    PictureProcessor(const PictureProcessor&) = delete;
    PictureProcessor& operator=(const PictureProcessor&) = delete;

    bool getAutoUndo() const { return autoUndo_; }
    void setAutoUndo(bool value) { autoUndo_ = value; }
    bool getAutoConvertFormat() const { return autoConvertFormat_; }
    void setAutoConvertFormat(bool value) { autoConvertFormat_ = value; }
    PreviewOptionSet getPreviewOptions() const { return previewOptions_; }
    void setPreviewOptions(PreviewOptionSet options) { previewOptions_ = options; }
    // The steps of a processor whose host keeps no undo of its own.
    UndoHistory& undoHistory() { return history_; }

    // Inverts every channel (see invertPicture).
    void negative();
    // Converts the picture to black and white (Gray1) and runs `passes` passes of speck removal
    // (see removeSpecks). Without automatic format conversion another format throws.
    void removeNoise(int passes, bool isolatedOnly);
    // Applies one page's operation to the whole picture.
    void apply(const Adjustment& adjustment);

    // Shows the modal preview dialog with a tab for each page of the set (no tab bar for one
    // page), resizable when asked. width and height of -1 give the designed size, left and top of
    // -1 centre it on the screen. On OK the chosen page's operation is applied once and true is
    // returned; Cancel changes nothing. The dialog's lock-preview choice is kept in the options.
    bool showPreviews(PreviewPageSet pages, bool resizable, int width = -1, int height = -1, int left = -1,
                      int top = -1);

    // Puts the newest step of the processor's own undo history back into the picture it was taken
    // from, when that still exists (a step whose picture is gone is dropped). False when there was
    // nothing to put back (always so when the host keeps the steps).
    bool undo();

  private:
    // Runs `change` (through the host's runWork, under `label`) on a copy of the current picture
    // with another copy of it as it was; the result replaces the picture only when the change
    // ends well, and the picture as it was becomes the undo step when automatic undo is on.
    template <typename Change> void changePicture(const QString& label, Change change);

    PictureHost& host_;
    // Steps kept when the host has no undo sink of its own.
    UndoHistory history_;
    bool autoUndo_ = true;
    bool autoConvertFormat_ = true;
    PreviewOptionSet previewOptions_ = 0;
};

} // namespace quill
