#pragma once

#include <QStringList>

namespace quill {

// Name filters for the picture dialogs: "All pictures (...)" first, then one entry per format the
// toolkit's readers (open) or the program's writers (save) know, then "All files (*)" when opening.
QStringList pictureOpenFilters();
QStringList pictureSaveFilters();

// The extension a name filter stands for ("PNG (*.png)" gives "png"); empty for "All ...".
QString filterSuffix(const QString& filter);

} // namespace quill
