// A resident image of a given size in the runtime host's process, as a PLC
// runtime holds one (the application, its data, the display), for the
// benchmarks and the board's system tests: with `rewrite`, a thread writes
// to every page of it again every 100 ms, as PLC tasks write their data.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace plcrt {

class Ballast {
public:
    Ballast(std::size_t megabytes, bool rewrite);
    ~Ballast();
    Ballast(const Ballast &) = delete;
    Ballast &operator=(const Ballast &) = delete;

    std::size_t bytes() const { return size_; }

private:
    void touch(unsigned char value);

    unsigned char *image_ = nullptr;
    std::size_t size_ = 0;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

} // namespace plcrt
