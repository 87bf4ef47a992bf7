#pragma once

namespace quill {

// Gives OpenCV's own parallel loops the project's thread count (threadCount()), so that
// setThreadCount and the render tool's --threads govern them as they do the banded work. Every
// filter calls it before it starts; it costs nothing when the count is the one last given.
void useProjectThreadCount();

} // namespace quill
