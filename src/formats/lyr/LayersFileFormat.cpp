/*
 * Builds a layers file error whose message names the action, the file and the detail.
 */
#include "formats/lyr/LayersFileFormat.h"

namespace quill {

namespace {

std::string messageOf(LayersFileError::Action action, const std::string& fileName, const std::string& detail)
{
    const char* verb = action == LayersFileError::Action::Load ? "load" : "save";
    return std::string("Cannot ") + verb + " the layers file \"" + fileName + "\": " + detail;
}

} // namespace

// The runtime_error base is built first, from fileName and detail before they are moved into the
// members.
LayersFileError::LayersFileError(Action action, std::string fileName, std::string detail)
    : std::runtime_error(messageOf(action, fileName, detail)), action_(action), fileName_(std::move(fileName)),
      detail_(std::move(detail))
{
}

} // namespace quill
