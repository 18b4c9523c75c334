// A hint to the system about a large block of memory.
#pragma once

#include <cstddef>

/// Asks the system to back the whole large pages (2 MiB on x86) within the
/// `size` bytes at `data` with large pages where it has them: a block of
/// megabytes is otherwise thousands of small pages, each a fault when first
/// touched. A hint only: nothing changes where the system has none.
void AdviseLargePages(const void* data, size_t size);
