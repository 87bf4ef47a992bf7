#pragma once

#include <QStringList>

namespace quill {

class LayerView;

// quillmoor-render paint FILE OUT [--zoom PERCENT] [--filter NAME] [--background RRGGBB]
//                                 [--repeat N]
// Composes the loaded stack with the view's painter as the main window shows it (alpha channel
// display on, background 0xF0F0F0 unless given): at 100 % through layersDrawTo, at another zoom
// into a client area the size of the zoomed picture. With --repeat N the composition runs N times
// after one warm-up and one JSON line {"median_ms", "runs", "threads"} goes to standard output,
// "threads" being the thread count the compositions ran with (the tool's --threads).
// `arguments` starts after "paint"; `load` fills the view from FILE.
int paintCommand(const QStringList& arguments, void (*load)(LayerView&, const QString&));

} // namespace quill
