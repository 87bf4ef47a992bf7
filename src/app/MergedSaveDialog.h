#pragma once

#include "document/Flatten.h"

#include <QString>

namespace quill {

class PictureIO;

// What the merged save was told: the file, and whether hidden layers go into the picture.
struct MergedSaveChoice {
    QString path;
    HiddenLayers hidden = HiddenLayers::Merged;
};

// The picture save dialog of "Save merged layers..." with a "Leave hidden layers out" check box
// below the file list. The box starts as the user last left it (unticked at first, so that every
// layer is merged); an accepted dialog remembers it in the user's store. An empty path on Cancel.
MergedSaveChoice askMergedSave(PictureIO& io);

// The remembered choice; a missing or damaged value reads as unticked.
bool leavesHiddenLayersOut();
void rememberLeavingHiddenLayersOut(bool leaveOut);

} // namespace quill
