#pragma once

#include <cstdint>

namespace quill {

// Bytes of physical memory available to new work (MemAvailable of /proc/meminfo, else the free
// and buffered memory sysinfo reports); 0 when neither can be read.
std::int64_t availablePhysicalMemory();
// Bytes of physical memory the machine has (MemTotal of /proc/meminfo, else sysinfo's total);
// 0 when neither can be read.
std::int64_t totalPhysicalMemory();

} // namespace quill
