#pragma once
// TBandPool: threads that draw the bands of one picture. Run hands out band numbers to its
// threads and to the calling thread, and returns when every band is drawn; the threads sleep on a
// condition variable between pictures (no busy waiting) and start at the first Run that needs
// them. Internal to the renderer; used from one thread at a time.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

class TBandPool {
public:
    TBandPool() = default;
    TBandPool(const TBandPool&) = delete;
    TBandPool& operator=(const TBandPool&) = delete;
    ~TBandPool();

    // The cores this process may run on (its affinity where the system tells it), at least 1.
    static int Cores();

    // band(k) for k = 0 .. bands - 1, on up to threads threads (the caller's one of them). An
    // exception from a band is raised here once all are done: that of the lowest band that threw.
    template <class Band>
    void Run(int bands, int threads, const Band& band)
    {
        RunWith(bands, threads, [](const void* f, int k) { (*static_cast<const Band*>(f))(k); }, &band);
    }

private:
    // A band's work as a plain pointer pair: nothing to allocate for a picture.
    using TCall = void (*)(const void*, int);
    void RunWith(int bands, int threads, TCall call, const void* band);
    void Work();
    void Take(std::unique_lock<std::mutex>& lock);  // bands until none is left

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    TCall call_ = nullptr;
    const void* band_ = nullptr;
    int bands_ = 0, next_ = 0, running_ = 0;
    int takers_ = 0, limit_ = 0;  // threads taking bands now, and how many may
    std::uint64_t picture_ = 0;  // counts the Runs, so that a sleeping thread knows there is work
    bool stopping_ = false;
    std::vector<std::exception_ptr> errors_;
};

}  // namespace varnel
