#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

// Bytes of physical memory available to new work: MemAvailable of /proc/meminfo (else the free
// and buffered memory sysinfo reports), and no more than the memory cgroups containing the
// process still allow (limit less usage, cgroup v2 or v1); 0 when nothing can be read.
std::int64_t availablePhysicalMemory();
// Bytes of physical memory the machine has (MemTotal of /proc/meminfo, else sysinfo's total);
// 0 when neither can be read.
std::int64_t totalPhysicalMemory();

// The parts availablePhysicalMemory is made of, apart from the system's files.
// A field of /proc/meminfo's text (`key` with its colon, "MemAvailable:") in bytes; 0 when the
// text has no such field or it holds no number of kilobytes.
std::int64_t meminfoBytes(std::string_view meminfo, std::string_view key);
// The least of `available` and what the memory limits of the process's cgroup, and of each one
// above it, leave (limit less usage). `selfCgroup` is the text of /proc/self/cgroup, `root` the
// folder the cgroups are mounted in (/sys/fs/cgroup): version 2's memory.max and
// memory.current there, version 1's memory/…/memory.limit_in_bytes and memory.usage_in_bytes.
// Missing or unreadable files, "max" and version 1's huge "no limit" numbers limit nothing. A
// cgroup with nothing left gives 1, so that it is not taken for "unknown" (0); `available` 0
// (unknown) gives what the cgroups leave, or 0 when they set no limit.
std::int64_t limitedByCgroups(std::int64_t available, std::string_view selfCgroup, const std::string& root);

} // namespace quill
