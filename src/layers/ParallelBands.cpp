#include "layers/ParallelBands.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace quill {
namespace {

std::atomic<int> requestedThreads{0};

int processorCores()
{
    return std::max(1, tbb::info::default_concurrency());
}

// One arena per thread count, made when first needed and kept for the run: making one costs more
// than a band of pixels, and another thread may still be working in an earlier one.
tbb::task_arena& arenaFor(int threads)
{
    static std::mutex guard;
    static std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    std::lock_guard lock(guard);
    auto& arena = arenas[threads];
    if (!arena) {
        arena = std::make_unique<tbb::task_arena>(threads);
        arena->initialize();
    }
    return *arena;
}

} // namespace

int threadCount()
{
    const int requested = requestedThreads.load(std::memory_order_relaxed);
    return requested > 0 ? requested : processorCores();
}

void setThreadCount(int count)
{
    requestedThreads.store(std::max(0, count), std::memory_order_relaxed);
}

void forEachBand(int rows, int minBandRows, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;
    const int threads = threadCount();
    minBandRows = std::max(1, minBandRows);
    if (threads <= 1 || rows < 2 * minBandRows) {
        work(0, rows);
        return;
    }
    // A few bands per thread even out bands of uneven cost (a layer covering only part of the
    // target) without cutting the work so fine that scheduling shows.
    const int grain = std::max(minBandRows, rows / (threads * 4));
    arenaFor(threads).execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, rows, grain),
                          [&](const tbb::blocked_range<int>& band) { work(band.begin(), band.end()); });
    });
}

ScopedThreadCount::ScopedThreadCount(int count) : previous_(requestedThreads.load())
{
    setThreadCount(count);
}

ScopedThreadCount::~ScopedThreadCount()
{
    requestedThreads.store(previous_);
}

} // namespace quill
