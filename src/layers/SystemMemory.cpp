/*
 * Reports the available physical memory in bytes: MemAvailable from /proc/meminfo when it is
 * present and positive, otherwise sysinfo's free plus buffer RAM, otherwise 0.
 */
#include "layers/SystemMemory.h"

#include <fstream>
#include <sstream>
#include <string>

#include <sys/sysinfo.h>

namespace quill {

std::int64_t availablePhysicalMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        // Skips the 13 characters of "MemAvailable:"; the value is in KiB, so 2048000 gives
        // 2097152000 bytes.
        std::istringstream fields(line.substr(13));
        std::int64_t kib = 0;
        if (fields >> kib && kib > 0)
            return kib * 1024;
        break;
    }
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::int64_t(info.freeram + info.bufferram) * info.mem_unit;
    return 0;
}

} // namespace quill
