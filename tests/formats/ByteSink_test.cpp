// Writing to a device: a failure gives the system's reason, also when the bytes fail only as a
// seek flushes them. Writing to memory: appends, patches and writes across the end meet.

#include "formats/ByteSink.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quill {
namespace {

TEST(MemorySink, PatchesAndAppendsMeet)
{
    MemorySink sink;
    sink.expect(3);
    sink.write("abcdef", 6);
    sink.seek(1);
    sink.write("XY", 2);   // inside
    sink.seek(4);
    sink.write("1234", 4); // across the end
    sink.write("5", 1);    // appended
    const std::string expected = "aXYd12345";
    EXPECT_EQ(sink.bytes(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(sink.position(), 9);
}

TEST(DeviceSink, FullDiskIsNamedAsTheReason)
{
    const std::vector<std::uint8_t> bytes(1 << 20, 7);
    const struct {
        const char* name;
        std::size_t size;
        bool seekAfter;
        const char* start;
    } cases[] = {
        {"large write", bytes.size(), false, "Writing failed: "},
        {"buffered write, then a seek", 100, true, "Writing failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile full(QStringLiteral("/dev/full"));
        if (!full.open(QIODevice::WriteOnly))
            GTEST_SKIP() << "no /dev/full";
        DeviceSink sink(full);
        try {
            sink.write(bytes.data(), c.size);
            if (c.seekAfter)
                sink.seek(10);
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
            EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace quill
