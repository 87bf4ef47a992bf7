// The memory the program may spend: /proc/meminfo's figure held to the limits of the cgroups the
// process runs in, read from a made-up cgroup folder.

#include "pixels/SystemMemory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace quill {
namespace {

// 1 GiB is 2^30 bytes. Being int64, it keeps products such as 20 * GiB from overflowing.
constexpr std::int64_t GiB = std::int64_t(1) << 30;

TEST(SystemMemory, MeminfoFieldsAreReadInBytes)
{
    // Fields are in kB: 4194304 * 1024 bytes is exactly 4 GiB.
    const std::string meminfo = "MemTotal:       24684000 kB\n"
                                "MemFree:        22000000 kB\n"
                                "MemAvailable:    4194304 kB\n"
                                "HugePages_Total:       0\n";
    EXPECT_EQ(meminfoBytes(meminfo, "MemAvailable:"), 4 * GiB);
    EXPECT_EQ(meminfoBytes(meminfo, "MemTotal:"), std::int64_t(24684000) * 1024);
    // A missing field, a value without kB, a non-numeric value, one too large for int64, and empty
    // text all give 0. The SwapMemAvailable line shows that a field only matches under its whole
    // name.
    EXPECT_EQ(meminfoBytes(meminfo, "Cached:"), 0);
    EXPECT_EQ(meminfoBytes(meminfo, "HugePages_Total:"), 0) << "no kilobytes";
    EXPECT_EQ(meminfoBytes("SwapMemAvailable: 5 kB\nMemAvailable: 7 kB\n", "MemAvailable:"), 7 * 1024)
        << "a field whose name ends like the one looked for";
    EXPECT_EQ(meminfoBytes("MemAvailable: many kB\n", "MemAvailable:"), 0);
    EXPECT_EQ(meminfoBytes("MemAvailable: 99999999999999999999 kB\n", "MemAvailable:"), 0);
    EXPECT_EQ(meminfoBytes("", "MemAvailable:"), 0);
}

// Each case is a cgroup folder of files and the process's /proc/self/cgroup text; 8 GiB are
// available by /proc/meminfo unless the case says 0 (unknown).
TEST(SystemMemory, CgroupLimitsHoldTheAvailableMemory)
{
    // A v2 line is 0::path, and its files sit at that path under the root. A v1 line is
    // id:controllers:path, and its files sit under memory/ followed by the path.
    const std::string v2 = "0::/app.slice/run.scope\n";
    const std::string v1 = "12:pids:/\n4:memory:/box/job\n1:cpu,cpuacct:/\n0::/\n";
    const std::string v1Shared = "4:cpuacct,memory:/box/job\n";
    const std::string group2 = "app.slice/run.scope/", group1 = "memory/box/job/";
    // Sizes are written as decimal byte counts, some with a trailing newline.
    const std::string oneGiB = std::to_string(GiB), twoGiB = std::to_string(2 * GiB);
    const std::string twentyGiB = std::to_string(20 * GiB);
    // For example, "v2 below what is available" gives min(8 GiB, 2 GiB max - 1 GiB current) = 1
    // GiB. Usage above the limit gives 1, not zero or less. The parent's limit applies when it is
    // lower, and the lesser of the v1 and v2 limits wins.
    const struct {
        const char* name;
        std::string selfCgroup;
        std::map<std::string, std::string> files;
        std::int64_t expected;
        // Defaults to 8 GiB; 0 stands for an unknown available figure, which a limit still bounds.
        std::int64_t available = 8 * GiB;
    } cases[] = {
        {"no cgroup files", v2, {}, 8 * GiB},
        {"v2 max", v2, {{group2 + "memory.max", "max\n"}, {group2 + "memory.current", oneGiB}}, 8 * GiB},
        {"v2 below what is available", v2,
         {{group2 + "memory.max", twoGiB + "\n"}, {group2 + "memory.current", oneGiB + "\n"}}, GiB},
        {"v2 above what is available", v2, {{group2 + "memory.max", twentyGiB}, {group2 + "memory.current", oneGiB}},
         8 * GiB},
        {"v2 limit without usage", v2, {{group2 + "memory.max", twoGiB}}, 2 * GiB},
        {"v2 parent's limit is less", v2,
         {{group2 + "memory.max", "max"}, {"app.slice/memory.max", twoGiB}, {"app.slice/memory.current", oneGiB}},
         GiB},
        {"v2 limit at the root (a container's own group)", "0::/\n", {{"memory.max", twoGiB}}, 2 * GiB},
        {"v2 used up", v2, {{group2 + "memory.max", oneGiB}, {group2 + "memory.current", twoGiB}}, 1},
        {"v2 garbage", v2, {{group2 + "memory.max", "12abc\n"}}, 8 * GiB},
        {"v2 negative", v2, {{group2 + "memory.max", "-5"}}, 8 * GiB},
        {"v2 empty file", v2, {{group2 + "memory.max", ""}}, 8 * GiB},
        {"v1 limit", v1,
         {{group1 + "memory.limit_in_bytes", twoGiB}, {group1 + "memory.usage_in_bytes", oneGiB}}, GiB},
        {"v1 controllers mounted together", v1Shared, {{group1 + "memory.limit_in_bytes", twoGiB}}, 2 * GiB},
        {"v1 no limit", v1, {{group1 + "memory.limit_in_bytes", "9223372036854771712"}}, 8 * GiB},
        {"v1 at its root", "4:memory:/somewhere/else\n", {{"memory/memory.limit_in_bytes", twoGiB}}, 2 * GiB},
        {"v1 and v2 both: the lesser", v1 + "0::/\n",
         {{group1 + "memory.limit_in_bytes", twoGiB}, {"memory.max", oneGiB}}, GiB},
        {"limits of another group", "0::/mine\n", {{"other/memory.max", oneGiB}}, 8 * GiB},
        {"unknown available, limited", v2, {{group2 + "memory.max", twoGiB}}, 2 * GiB, 0},
        {"unknown available, no limit", v2, {}, 0, 0},
        {"no cgroup text", "", {{"memory.max", oneGiB}}, GiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh temporary folder, removed at the end of the iteration, so files
        // from one case never reach the next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const auto& [path, text] : c.files) {
            const QString file = root.filePath(QString::fromStdString(path));
            // The nested cgroup folders must exist before the file can be opened for writing.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.data(), qint64(text.size()));
        }
        // Arguments: the available bytes, the /proc/self/cgroup text and the folder that stands in
        // for the cgroup mount.
        EXPECT_EQ(limitedByCgroups(c.available, c.selfCgroup, root.path().toStdString()), c.expected);
    }
}

// The running system's figures are positive and the available memory is no more than the total.
TEST(SystemMemory, ThisMachineReportsSensibleFigures)
{
    // The figures vary from machine to machine, so only signs and order are checked.
    const std::int64_t available = availablePhysicalMemory(), total = totalPhysicalMemory();
    EXPECT_GT(available, 0);
    EXPECT_GT(total, 0);
    EXPECT_LE(available, total);
}

} // namespace
} // namespace quill
