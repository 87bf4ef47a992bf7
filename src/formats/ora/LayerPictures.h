#pragma once

#include "formats/PngBlock.h"
#include "pixels/Bitmap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quill {

class ZipEntryStream;
class ZipReader;

// The layer pictures of an OpenRaster archive, each a PNG entry. The archive is untrusted, so an
// entry is read as a stream: its signature and header first, then no more than a PNG of that
// picture can take, ending at its IEND chunk (bytes after it are refused without being
// inflated). Every picture is counted against the decode budget before it is decoded or copied,
// and an entry that several layers name is decoded once. Errors throw FormatError (the budget
// and the picture limits std::runtime_error).
class LayerPictures {
  public:
    // budget: the decoded bytes all pictures together may take.
    LayerPictures(const ZipReader& archive, std::int64_t budget) : archive_(archive), budget_(budget) {}

    // Announces one layer's later take(), so the last of several layers naming an entry gets the
    // decoded picture itself and the others copies.
    void expect(const std::string& entryName, bool mask);
    // Once every layer is announced, before any picture is decoded: refuses the archive when the
    // pictures' headers together claim more than the budget, so that none is decoded in vain.
    void checkClaims();
    // The picture for one layer: 24-bit (1-bit stays), or as stored for a mask.
    std::unique_ptr<Bitmap> take(const std::string& entryName, bool mask);

  private:
    struct Shared {
        int uses = 0;
        std::unique_ptr<Bitmap> decoded;
        std::int64_t bytes = 0;
    };

    struct PngHeader {
        std::int64_t width = 0;
        std::int64_t height = 0;
        int bitDepth = 0;
        int colourType = 0;
        // The least the picture decodes to; for a picture within the picture limits.
        std::int64_t leastBytes(bool mask) const;
    };

    // The signature and IHDR, appended to `png`; none when the entry does not start with them.
    static std::optional<PngHeader> readHeader(ZipEntryStream& stream, std::vector<std::uint8_t>& png);
    // The entry's datastream, in the scratch memory, valid until the next read.
    std::span<const std::uint8_t> readPng(std::int64_t index, const std::string& name, bool mask);
    std::unique_ptr<Bitmap> decode(std::span<const std::uint8_t> png, bool mask, std::int64_t& bytes);
    void checkBudget(std::int64_t bytes) const;
    // Tells the scratch memory the sizes of a picture to come, so that it is taken once.
    void expectSizes(std::uint64_t declared, const PngHeader& header, bool interlaced);

    const ZipReader& archive_;
    std::int64_t budget_ = 0;
    std::int64_t spent_ = 0;
    std::map<std::pair<std::string, bool>, Shared> pictures_;
    // One picture's datastream and inflated rows after another in the same pages.
    PngReadScratch scratch_;
};

// The decode budget for an archive's pictures: the layers file's setting when one is made, else
// the memory available to the program (4 GiB when that cannot be told).
std::int64_t openRasterDecodeBudget();

} // namespace quill
