// Hints to the system about the program's large blocks of memory.
#pragma once

#include <cstddef>

/// Asks the system to back the whole large pages within the `size` bytes at
/// `data` with large pages where it has them: a fresh page costs a fault
/// when first touched, and on some machines a fault costs more than the
/// bytes of a small page, while a block of megabytes is thousands of small
/// pages. A hint only: nothing changes where the system has none.
void AdviseLargePages(const void* data, size_t size);
