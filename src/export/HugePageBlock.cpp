// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/HugePageBlock.h"

#include <QtGlobal>

#include <cstdlib>
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

std::size_t HugePages::roundedSize(std::size_t bytes)
{
    // Zero still gets one page, never an empty block.
    if (bytes == 0)
        return kPageSize;
    // E.g. 3 MB rounds to 4 MB; aligned_alloc needs the size to be a multiple of the alignment.
    return (bytes + kPageSize - 1) / kPageSize * kPageSize;
}

void *HugePages::allocate(std::size_t bytes)
{
    const std::size_t size = roundedSize(bytes);
    void *block = std::aligned_alloc(kPageSize, size);
    if (!block)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint; its result is not checked, and the block is usable either way.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void HugePages::release(void *block) { std::free(block); }
