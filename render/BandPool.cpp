/*
 * Shares the numbered bands of one call between the caller and helper threads that are kept for
 * later calls. RunWith sets up the job under mutex_, wakes the helpers, takes bands itself and
 * then waits until none is left or running. That wait also keeps the caller's band object alive
 * while band_ points to it.
 */
#include "BandPool.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace varnel {

int TBandPool::Cores()
{
#if defined(__linux__)
    // A process pinned to some cores (taskset, a container's limit) gains nothing from more.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency may give 0 where the count is unknown.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

TBandPool::~TBandPool()
{
    {
        // Set under the mutex, so that a helper between its test and its sleep cannot miss the
        // wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TBandPool::Take(std::unique_lock<std::mutex>& lock)
{
    while (next_ < bands_) {
        const int k = next_++;
        ++running_;
        lock.unlock();
        std::exception_ptr error;
        try {
            // Read without the lock: running_ counts this band, so RunWith cannot change call_ or
            // band_ until it is finished.
            call_(band_, k);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error)
            errors_[std::size_t(k)] = error;
        if (--running_ == 0 && next_ >= bands_)
            done_.notify_all();
    }
}

void TBandPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t seen = picture_;
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || picture_ != seen; });
        if (stopping_)
            return;
        seen = picture_;
        if (takers_ < limit_) {  // a pool grown for an earlier picture keeps to this one's count
            ++takers_;
            Take(lock);
            --takers_;
        }
    }
}

void TBandPool::RunWith(int bands, int threads, TCall call, const void* band)
{
    if (bands <= 0)
        return;
    // The caller is one of the threads, so 3 bands on 8 threads need 2 helpers.
    const int helpers = std::min(bands, std::max(threads, 1)) - 1;
    if (helpers == 0) {
        for (int k = 0; k < bands; ++k)
            call(band, k);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (int(threads_.size()) < helpers)
        threads_.emplace_back([this] { Work(); });
    call_ = call;
    band_ = band;
    bands_ = bands;
    next_ = 0;
    errors_.assign(std::size_t(bands), nullptr);
    takers_ = 1;
    limit_ = helpers + 1;
    ++picture_;
    wake_.notify_all();
    Take(lock);
    done_.wait(lock, [&] { return running_ == 0 && next_ >= bands_; });
    band_ = nullptr;
    // A helper that wakes late now finds no band and calls nothing.
    bands_ = 0;
    // The slots are in band order: if bands 5 and 2 throw, band 2's exception is raised, whichever
    // came first.
    for (const std::exception_ptr& error : errors_)
        if (error)
            std::rethrow_exception(error);
}

}  // namespace varnel
