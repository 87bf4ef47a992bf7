#include "pixels/SystemMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/sysinfo.h>

namespace quill {

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The number a control file holds, or -1 when it holds none ("max", missing, unreadable, or
// anything but digits).
std::int64_t fileNumber(const std::string& path)
{
    const std::string text = fileText(path);
    const std::string_view digits = trimmed(text);
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0)
        return -1;
    return value;
}

// Whether a comma-separated list of controllers holds "memory".
bool listsMemory(std::string_view controllers)
{
    while (true) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory")
            return true;
        if (comma == std::string_view::npos)
            return false;
        controllers.remove_prefix(comma + 1);
    }
}

// The process's cgroup below the mounted hierarchy, from /proc/self/cgroup's lines
// "ID:CONTROLLERS:PATH": "0::/path" for version 2, the line whose controllers include "memory"
// for version 1. Empty when there is none.
std::string ownCgroup(std::string_view selfCgroup, bool v2)
{
    while (!selfCgroup.empty()) {
        const std::size_t lineEnd = std::min(selfCgroup.find('\n'), selfCgroup.size());
        const std::string_view line = selfCgroup.substr(0, lineEnd);
        selfCgroup.remove_prefix(std::min(lineEnd + 1, selfCgroup.size()));
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (v2 && id == "0" && controllers.empty())
            return path;
        if (!v2 && listsMemory(controllers))
            return path;
    }
    return {};
}

// Limits of 2^60 bytes and more are version 1's way of saying "none".
constexpr std::int64_t noLimit = std::int64_t(1) << 60;

// What the limits leave in `root` + `group` and each folder above it up to `root`, the least of
// them; -1 when none has a limit.
std::int64_t leftInGroups(const std::string& root, std::string group, const char* limitFile, const char* usageFile)
{
    std::int64_t left = -1;
    while (true) {
        const std::string folder = group.empty() || group == "/" ? root : root + group;
        const std::int64_t limit = fileNumber(folder + limitFile);
        if (limit >= 0 && limit < noLimit) {
            const std::int64_t used = std::max<std::int64_t>(fileNumber(folder + usageFile), 0);
            const std::int64_t here = std::max<std::int64_t>(limit - used, 0);
            left = left < 0 ? here : std::min(left, here);
        }
        // Up to the root, which is also where a container mounts the process's own group.
        if (folder == root)
            return left;
        group = group.substr(0, group.rfind('/'));
    }
}

std::int64_t systemAvailable()
{
    if (const std::int64_t bytes = meminfoBytes(fileText("/proc/meminfo"), "MemAvailable:"))
        return bytes;
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::int64_t(info.freeram + info.bufferram) * info.mem_unit;
    return 0;
}

} // namespace

std::int64_t meminfoBytes(std::string_view meminfo, std::string_view key)
{
    for (std::size_t at = meminfo.find(key); at != std::string_view::npos; at = meminfo.find(key, at + 1)) {
        if (at != 0 && meminfo[at - 1] != '\n')
            continue;
        const std::size_t lineEnd = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view number = meminfo.substr(at + key.size(), lineEnd - at - key.size());
        number = trimmed(number);
        std::int64_t kib = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), kib);
        if (error != std::errc() || kib <= 0 || kib > (INT64_MAX >> 10) || trimmed({end, std::size_t(number.data() + number.size() - end)}) != "kB")
            return 0;
        return kib * 1024;
    }
    return 0;
}

std::int64_t limitedByCgroups(std::int64_t available, std::string_view selfCgroup, const std::string& root)
{
    std::int64_t left = -1;
    for (const std::int64_t group :
         {leftInGroups(root, ownCgroup(selfCgroup, true), "/memory.max", "/memory.current"),
          leftInGroups(root + "/memory", ownCgroup(selfCgroup, false), "/memory.limit_in_bytes",
                       "/memory.usage_in_bytes")})
        if (group >= 0)
            left = left < 0 ? group : std::min(left, group);
    if (left < 0)
        return available;
    const std::int64_t known = std::max<std::int64_t>(left, 1);
    return available > 0 ? std::min(available, known) : known;
}

std::int64_t availablePhysicalMemory()
{
    return limitedByCgroups(systemAvailable(), fileText("/proc/self/cgroup"), "/sys/fs/cgroup");
}

std::int64_t totalPhysicalMemory()
{
    if (const std::int64_t bytes = meminfoBytes(fileText("/proc/meminfo"), "MemTotal:"))
        return bytes;
    struct sysinfo info {};
    if (sysinfo(&info) == 0)
        return std::int64_t(info.totalram) * info.mem_unit;
    return 0;
}

} // namespace quill
