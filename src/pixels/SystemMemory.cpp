#include "pixels/SystemMemory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/sysinfo.h>

namespace quill {

namespace {

// The field of /proc/meminfo named by `key` (with its colon) in bytes, or 0.
std::int64_t meminfoBytes(const std::string& key)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::istringstream fields(line.substr(key.size()));
        std::int64_t kib = 0;
        if (fields >> kib && kib > 0)
            return kib * 1024;
        break;
    }
    return 0;
}

// The number a control file holds, or -1 when it holds none ("max", missing, unreadable).
std::int64_t fileNumber(const std::string& path)
{
    std::ifstream file(path);
    std::int64_t value = -1;
    if (!(file >> value) || value < 0)
        return -1;
    return value;
}

// The process's cgroup below the mounted hierarchy, from /proc/self/cgroup: "0::/path" for v2,
// "N:memory:/path" for v1's memory controller.
std::string ownCgroup(bool v2)
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    const std::string marker = v2 ? "0::" : ":memory:";
    while (std::getline(groups, line)) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos && (!v2 || at == 0))
            return line.substr(at + marker.size());
    }
    return {};
}

// Limits of 2^60 bytes and more are v1's way of saying "none".
constexpr std::int64_t noLimit = std::int64_t(1) << 60;

// What the cgroup limits leave to this process: for the process's cgroup and each one above it
// that has a limit, the limit less its usage, the least of these; -1 when no limit applies.
std::int64_t cgroupAvailable()
{
    std::int64_t available = -1;
    const auto consider = [&](const std::string& limitFile, const std::string& usageFile) {
        const std::int64_t limit = fileNumber(limitFile);
        if (limit < 0 || limit >= noLimit)
            return;
        const std::int64_t used = std::max<std::int64_t>(fileNumber(usageFile), 0);
        const std::int64_t left = std::max<std::int64_t>(limit - used, 0);
        available = available < 0 ? left : std::min(available, left);
    };
    const auto eachGroup = [&](const std::string& root, std::string group, const char* limit, const char* usage) {
        // Up to the root, which is also where a container mounts the process's own group.
        while (true) {
            const std::string folder = group.empty() || group == "/" ? root : root + group;
            consider(folder + limit, folder + usage);
            if (folder == root)
                return;
            group = group.substr(0, group.rfind('/'));
        }
    };
    eachGroup("/sys/fs/cgroup", ownCgroup(true), "/memory.max", "/memory.current");
    eachGroup("/sys/fs/cgroup/memory", ownCgroup(false), "/memory.limit_in_bytes", "/memory.usage_in_bytes");
    return available;
}

std::int64_t systemAvailable()
{
    if (const std::int64_t bytes = meminfoBytes("MemAvailable:"))
        return bytes;
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::int64_t(info.freeram + info.bufferram) * info.mem_unit;
    return 0;
}

} // namespace

std::int64_t availablePhysicalMemory()
{
    const std::int64_t system = systemAvailable();
    const std::int64_t cgroup = cgroupAvailable();
    if (cgroup < 0)
        return system;
    // A cgroup with nothing left still reports 0 as "unknown" would; one byte says it is known.
    const std::int64_t known = std::max<std::int64_t>(cgroup, 1);
    return system > 0 ? std::min(system, known) : known;
}

std::int64_t totalPhysicalMemory()
{
    if (const std::int64_t bytes = meminfoBytes("MemTotal:"))
        return bytes;
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::int64_t(info.totalram) * info.mem_unit;
    return 0;
}

} // namespace quill
