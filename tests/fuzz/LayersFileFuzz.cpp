#include "formats/lyr/LayersFileReader.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Reads the input as a layers file into a fresh stack and throws the result away. A clean
// refusal is FileError; anything else escaping, a crash, a hang or a runaway allocation is
// a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    quill::isLayersFile(bytes);
    try {
        quill::readLayers(bytes, "fuzz input");
    } catch (const quill::FileError&) {
    }
    return 0;
}
