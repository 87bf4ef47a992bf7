#include "formats/ora/OpenRaster.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Reads the input as an OpenRaster file into a fresh stack and throws the result away. A clean
// refusal is FileError; anything else escaping, a crash, a hang or a runaway allocation is
// a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    quill::looksLikeOpenRaster(bytes);
    try {
        quill::readOpenRaster(bytes, "fuzz input");
    } catch (const quill::FileError&) {
    }
    return 0;
}
