#include "pixels/SystemMemory.h"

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

} // namespace

std::int64_t availablePhysicalMemory()
{
    if (const std::int64_t bytes = meminfoBytes("MemAvailable:"))
        return bytes;
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::int64_t(info.freeram + info.bufferram) * info.mem_unit;
    return 0;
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
