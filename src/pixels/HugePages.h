#pragma once

#include <cstddef>

namespace quill {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages when
// they are first touched, so a large fresh buffer faults in once per 2 MiB rather than once per
// 4 KiB page (where transparent huge pages are left to the program's advice). Only a hint: small
// buffers and systems without the advice are left as they are.
void adviseHugePages(void* data, std::size_t size);

// Maps every page of [data, data + size) at once, ready for writing, so that a buffer about to be
// filled whole takes one system call instead of a fault per page (costly under a hypervisor).
// Only a hint as well: where the system cannot, the pages fault in as they are first written.
void populatePages(void* data, std::size_t size);

} // namespace quill
