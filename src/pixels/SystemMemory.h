#pragma once

#include <cstdint>

namespace quill {

// Bytes of physical memory available to new work: MemAvailable of /proc/meminfo (else the free
// and buffered memory sysinfo reports), and no more than the memory cgroups containing the
// process still allow (limit less usage, cgroup v2 or v1); 0 when nothing can be read.
std::int64_t availablePhysicalMemory();
// Bytes of physical memory the machine has (MemTotal of /proc/meminfo, else sysinfo's total);
// 0 when neither can be read.
std::int64_t totalPhysicalMemory();

} // namespace quill
