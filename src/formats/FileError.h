#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quill {

// A file that cannot be read or written: what was being done, what the file was taken for, its
// name and what went wrong. The message puts them together for the user, e.g.
// `Cannot load the layers file "a.lyr": layer 3: picture block offset 912 is past the end of the
// file (800 bytes)` or `Cannot save the picture "out.xyz": the file type "xyz" is not supported`.
class FileError : public std::runtime_error {
  public:
    enum class Action : std::uint8_t { Load, Save };
    // What the file is taken for; AnyFile when it is none of the others.
    enum class Kind : std::uint8_t { LayersFile, OpenRaster, Picture, AnyFile };

    FileError(Action action, Kind kind, std::string fileName, std::string detail);

    Action action() const { return action_; }
    Kind kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }
    // What went wrong, without the file's name.
    const std::string& detail() const { return detail_; }

  private:
    Action action_;
    Kind kind_;
    std::string fileName_;
    std::string detail_;
};

} // namespace quill
