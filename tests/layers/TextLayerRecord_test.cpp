/*
 * Checks the byte block that stores a text layer's text, font and style in a layer's user data.
 * Encoding and then decoding gives back the same record, and a later version with appended fields
 * still decodes. Cut or damaged blocks decode to no record. Attaching, reading or dropping a
 * record touches only user data that already holds such a block.
 */
#include "layers/TextLayerRecord.h"

#include "layers/Layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace quill {
namespace {

TextLayerRecord sample()
{
    TextLayerRecord record;
    record.text = "Grüße";
    record.fontName = "DejaVu Sans";
    record.fontSize = 24;
    record.color = 0x00FF8040;
    record.fontStyle = 0b0101;
    record.shadow = true;
    record.antialias = false;
    record.transparentBackground = true;
    return record;
}

void setUserData(Layer& layer, const std::vector<std::uint8_t>& bytes)
{
    layer.allocateUserData(std::int32_t(bytes.size()));
    std::memcpy(layer.userData.get(), bytes.data(), bytes.size());
}

TEST(TextLayerRecord, BlockComesBackAndLaterVersionsAreRead)
{
    std::vector<std::uint8_t> block = encodeTextLayerRecord(sample());
    EXPECT_EQ(decodeTextLayerRecord(block.data(), block.size()), sample());

    // A later version with a field appended to the payload: what this version knows still reads.
    block[4] = 2;
    block.push_back(0x77);
    block[6] = std::uint8_t(block[6] + 1);
    EXPECT_EQ(decodeTextLayerRecord(block.data(), block.size()), sample());
}

TEST(TextLayerRecord, DamagedOrForeignBlocksAreNoRecord)
{
    const std::vector<std::uint8_t> block = encodeTextLayerRecord(sample());
    // Cut anywhere: never read past the end, never a record.
    for (std::size_t size = 0; size < block.size(); ++size)
        EXPECT_FALSE(decodeTextLayerRecord(block.data(), size)) << size;

    const auto damaged = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> copy = block;
        copy[at] = value;
        return decodeTextLayerRecord(copy.data(), copy.size());
    };
    EXPECT_FALSE(damaged(0, 'X')) << "magic";
    EXPECT_FALSE(damaged(4, 0)) << "version 0";
    EXPECT_FALSE(damaged(9, 0x7F)) << "payload longer than the block";
    EXPECT_FALSE(damaged(13, 0x7F)) << "text longer than the payload";
    // The font size follows the 10-byte header and two strings, each after a 4-byte length.
    const std::size_t fontSizeAt = 10 + 4 + sample().text.size() + 4 + sample().fontName.size();
    EXPECT_FALSE(damaged(fontSizeAt, 0)) << "font size 0";
    // 0x80 in the size's highest byte, three bytes past its start, sets the sign bit.
    EXPECT_FALSE(damaged(fontSizeAt + 3, 0x80)) << "negative font size";
    // Replacing the low byte of 24 with 200 still gives a positive size, which must decode.
    EXPECT_TRUE(damaged(fontSizeAt, 200)) << "a sound size";
}

TEST(TextLayerRecord, OnlyOurOwnUserDataIsReplacedOrDropped)
{
    Layer text;
    attachTextLayerRecord(text, sample());
    EXPECT_EQ(textLayerRecordOf(text), sample());
    TextLayerRecord edited = sample();
    edited.text = "again";
    attachTextLayerRecord(text, edited);
    EXPECT_EQ(textLayerRecordOf(text), edited);
    EXPECT_TRUE(dropTextLayerRecord(text));
    EXPECT_FALSE(textLayerRecordOf(text));
    // Dropping the record also clears the length, and a second drop finds nothing of its own to
    // remove.
    EXPECT_EQ(text.userDataLength, 0);
    EXPECT_FALSE(dropTextLayerRecord(text));

    Layer foreign;
    const std::vector<std::uint8_t> theirs{1, 2, 3, 4, 5};
    setUserData(foreign, theirs);
    EXPECT_FALSE(textLayerRecordOf(foreign));
    EXPECT_FALSE(dropTextLayerRecord(foreign));
    // Someone else's user data is neither read, dropped nor overwritten: attaching throws, and the
    // five bytes stay as they were.
    EXPECT_THROW(attachTextLayerRecord(foreign, sample()), std::logic_error);
    ASSERT_EQ(foreign.userDataLength, 5);
    EXPECT_EQ(0, std::memcmp(foreign.userData.get(), theirs.data(), theirs.size()));
}

} // namespace
} // namespace quill
