#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quill {

// Runs `work` on a worker thread while a window-modal progress dialog with `label` keeps the
// window painting, and returns when it is done; an exception of `work` is thrown again here. The
// caller keeps whatever `work` reads unchanged until then (the dialog blocks the window's input).
void runWithProgress(QWidget* parent, const QString& label, const std::function<void()>& work);

} // namespace quill
