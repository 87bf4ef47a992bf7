/*
 * Turns a TextLayerRecord into a little-endian block that is stored as a layer's user data, and
 * reads it back. Writer fills a block whose size is worked out beforehand and throws if it is ever
 * outgrown. Reader checks every read against its own bounds, so the decoder returns nothing
 * instead of reading past the data. Decoding first checks the magic and header, then reads the
 * known fields from a reader limited to the declared payload. The layer functions overwrite or
 * drop user data only when it starts with the magic.
 */
#include "layers/TextLayerRecord.h"

#include "layers/Layer.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quill {

namespace {

constexpr std::array<std::uint8_t, 4> magic{'Q', 'M', 'T', 'X'};
// Magic 4 bytes, version 2, payload length 4: 10 bytes before the payload.
constexpr std::size_t headerSize = 4 + 2 + 4;

// Bit values in the options byte, the last field of the payload.
enum Option : std::uint8_t { shadowBit = 1, antialiasBit = 2, transparentBit = 4 };

// Writes into a block of a size worked out beforehand.
class Writer {
  public:
    explicit Writer(std::size_t size) : out_(size) {}

    void bytes(const void* data, std::size_t size)
    {
        // Written as a comparison against the space left, so that at_ + size cannot overflow.
        if (size > out_.size() - at_)
            throw std::logic_error("The text layer record outgrew its block");
        if (size > 0)
            std::memcpy(out_.data() + at_, data, size);
        at_ += size;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v)
    {
        // Low byte first: 0x1234 is written as 0x34, 0x12.
        const std::uint8_t le[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        bytes(le, 2);
    }
    void u32(std::uint32_t v)
    {
        const std::uint8_t le[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        bytes(le, 4);
    }
    void text(const std::string& s)
    {
        u32(std::uint32_t(s.size()));
        bytes(s.data(), s.size());
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }

  private:
    std::vector<std::uint8_t> out_;
    std::size_t at_ = 0;
};

// Reads within a block; every read past its end fails the whole record.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool u8(std::uint8_t& v) { return take(1, [&](const std::uint8_t* p) { v = p[0]; }); }
    bool u16(std::uint16_t& v)
    {
        // Both bytes are promoted to int before the shift, so p[1] << 8 keeps its high bits.
        return take(2, [&](const std::uint8_t* p) { v = std::uint16_t(p[0] | p[1] << 8); });
    }
    bool u32(std::uint32_t& v)
    {
        return take(4, [&](const std::uint8_t* p) {
            v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        });
    }
    bool text(std::string& s)
    {
        std::uint32_t length = 0;
        if (!u32(length))
            return false;
        // A damaged length of up to 4 GiB fails in take before anything is allocated, because it
        // is checked against the bytes left.
        return take(length, [&](const std::uint8_t* p) { s.assign(reinterpret_cast<const char*>(p), length); });
    }
    const std::uint8_t* here() const { return data_ + at_; }
    std::size_t left() const { return size_ - at_; }

  private:
    template <class Use> bool take(std::size_t count, Use&& use)
    {
        // at_ never exceeds size_, so size_ - at_ cannot wrap.
        if (count > size_ - at_)
            return false;
        use(data_ + at_);
        at_ += count;
        return true;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A null pointer or fewer bytes than the magic means the data is not a record.
bool isOurs(const std::uint8_t* data, std::size_t size)
{
    return data && size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

std::size_t userDataSize(const Layer& layer)
{
    // A null buffer or a non-positive length counts as no user data.
    return layer.userData && layer.userDataLength > 0 ? std::size_t(layer.userDataLength) : 0;
}

} // namespace

std::vector<std::uint8_t> encodeTextLayerRecord(const TextLayerRecord& record)
{
    // Each string is capped at half the int32 range; the block's length is later passed to
    // allocateUserData as an int32.
    constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max() / 2;
    if (record.text.size() > limit || record.fontName.size() > limit)
        throw std::length_error("The text layer's text is too long to be stored");
    // Two length prefixes, the two strings, font size, colour, style and options. Example: "Hi"
    // and "Arial" give 4+2+4+5+4+4+1+1 = 25, a 35-byte block.
    const std::size_t payloadSize = 4 + record.text.size() + 4 + record.fontName.size() + 4 + 4 + 1 + 1;
    Writer block(headerSize + payloadSize);
    block.bytes(magic.data(), magic.size());
    block.u16(std::uint16_t(textLayerRecordVersion));
    block.u32(std::uint32_t(payloadSize));
    block.text(record.text);
    block.text(record.fontName);
    // The int32 is stored as its bit pattern; decoding casts it back, and the range check rejects
    // any negative value.
    block.u32(std::uint32_t(record.fontSize));
    block.u32(record.color);
    block.u8(record.fontStyle);
    block.u8(std::uint8_t((record.shadow ? shadowBit : 0) | (record.antialias ? antialiasBit : 0) |
                          (record.transparentBackground ? transparentBit : 0)));
    return block.take();
}

std::optional<TextLayerRecord> decodeTextLayerRecord(const std::uint8_t* data, std::size_t size)
{
    // isOurs alone accepts 4 bytes; the header needs 10.
    if (!isOurs(data, size) || size < headerSize)
        return std::nullopt;
    Reader header(data + magic.size(), size - magic.size());
    std::uint16_t version = 0;
    std::uint32_t payloadSize = 0;
    // Versions above the current one are accepted, since only fields are appended. The payload
    // must fit in what follows the header, and any bytes after it are ignored.
    if (!header.u16(version) || !header.u32(payloadSize) || version < 1 || payloadSize > header.left())
        return std::nullopt;

    // A reader limited to the declared payload, so that no field can run into bytes beyond it.
    // Fields of a later version are left unread.
    Reader payload(header.here(), payloadSize);
    TextLayerRecord record;
    std::uint32_t fontSize = 0;
    std::uint8_t options = 0;
    if (!payload.text(record.text) || !payload.text(record.fontName) || !payload.u32(fontSize) ||
        !payload.u32(record.color) || !payload.u8(record.fontStyle) || !payload.u8(options))
        return std::nullopt;
    record.fontSize = std::int32_t(fontSize);
    // A size outside 1 to 1000 marks the block as damaged, and the whole record is refused.
    if (record.fontSize < textLayerMinFontSize || record.fontSize > textLayerMaxFontSize)
        return std::nullopt;
    record.shadow = (options & shadowBit) != 0;
    record.antialias = (options & antialiasBit) != 0;
    record.transparentBackground = (options & transparentBit) != 0;
    return record;
}

std::optional<TextLayerRecord> textLayerRecordOf(const Layer& layer)
{
    return decodeTextLayerRecord(layer.userData.get(), userDataSize(layer));
}

void attachTextLayerRecord(Layer& layer, const TextLayerRecord& record)
{
    const std::size_t size = userDataSize(layer);
    // An existing record of ours is replaced; anything else is refused.
    if (size > 0 && !isOurs(layer.userData.get(), size))
        throw std::logic_error("The layer holds other user data; it is not made a text layer");
    const std::vector<std::uint8_t> block = encodeTextLayerRecord(record);
    layer.allocateUserData(std::int32_t(block.size()));
    std::memcpy(layer.userData.get(), block.data(), block.size());
}

bool dropTextLayerRecord(Layer& layer)
{
    // A block that has our magic but does not decode is left in place, and false is returned.
    if (!textLayerRecordOf(layer))
        return false;
    layer.allocateUserData(0);
    return true;
}

} // namespace quill
