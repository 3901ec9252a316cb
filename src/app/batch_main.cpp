#include "app/batch.h"

#include <QCoreApplication>

#include <iostream>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#endif

namespace {

// A run of the batch program builds its whole working set once and then
// ends: on a plant's project that is hundreds of thousands of small blocks,
// and the system traps once for every page they first touch. The start of
// the heap is reserved in blocks the system may back with large pages: one
// trap maps two megabytes where it mapped four kilobytes. Where large pages
// are not offered the advice is ignored and the heap behaves as before.
void reserveHeapInLargePages() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kBlock = std::size_t{16} << 20;
    constexpr std::size_t kBlocks = 16;
    // Blocks of this size come from the heap, and the heap keeps what is
    // freed rather than handing it back and faulting it in again.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kBlock));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kBlocks * kBlock));
    std::array<void*, kBlocks> blocks{};
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (void*& block : blocks) {
        block = std::malloc(kBlock);
        if (!block)
            break;
        const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
        const auto to = (reinterpret_cast<std::uintptr_t>(block) + kBlock) & ~(page - 1);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    for (void* block : blocks)
        std::free(block);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    reserveHeapInLargePages();
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return app::runBatch(args, std::cin, std::cout, std::cerr);
}
