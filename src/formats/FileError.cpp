/*
 * Builds FileError's message for the user from the action, the kind of file, the file's name and
 * the detail, and keeps those parts for callers that need them separately.
 */
#include "formats/FileError.h"

namespace quill {

namespace {

const char* nounOf(FileError::Kind kind)
{
    switch (kind) {
    case FileError::Kind::LayersFile:
        return "the layers file";
    case FileError::Kind::OpenRaster:
        return "the OpenRaster file";
    case FileError::Kind::Picture:
        return "the picture";
    case FileError::Kind::AnyFile:
        break;
    }
    // AnyFile, and any value outside the enum, falls through to the generic noun.
    return "the file";
}

std::string messageOf(FileError::Action action, FileError::Kind kind, const std::string& fileName,
                      const std::string& detail)
{
    const char* verb = action == FileError::Action::Load ? "load" : "save";
    // Save, AnyFile, "x.bin" and "disk full" give: Cannot save the file "x.bin": disk full.
    return std::string("Cannot ") + verb + " " + nounOf(kind) + " \"" + fileName + "\": " + detail;
}

} // namespace

// The base class is built first from the parameters, before fileName and detail are moved into the
// members.
FileError::FileError(Action action, Kind kind, std::string fileName, std::string detail)
    : std::runtime_error(messageOf(action, kind, fileName, detail)), action_(action), kind_(kind),
      fileName_(std::move(fileName)), detail_(std::move(detail))
{
}

} // namespace quill
