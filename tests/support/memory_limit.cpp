/*
 * Caps the process's address space around one call, then restores the saved limit and reports
 * whether the call hit std::bad_alloc.
 */
#include "memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <new>

namespace qavtest {

bool runsOutOfMemory(std::size_t headroom, const std::function<void()>& body) {
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    rlimit tight = saved;
    // For example, 10000 pages in use, 4096-byte pages and 1048576 bytes of headroom give a cap of
    // 42008576 bytes.
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
    setrlimit(RLIMIT_AS, &tight);
    bool threw = false;
    try {
        body();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    setrlimit(RLIMIT_AS, &saved);
    return threw;
}

}  // namespace qavtest
