#include "ballast.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

namespace plcrt {

Ballast::Ballast(std::size_t megabytes, bool rewrite) : size_(megabytes << 20)
{
    if (!size_)
        return;
    void *image = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (image == MAP_FAILED) {
        size_ = 0;
        return;
    }
    image_ = static_cast<unsigned char *>(image);
    touch(1);
    if (rewrite)
        writer_ = std::thread([this] {
            for (unsigned char value = 2; !stop_.load(); ++value) {
                touch(value);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
}

Ballast::~Ballast()
{
    stop_ = true;
    if (writer_.joinable())
        writer_.join();
    if (image_)
        munmap(image_, size_);
}

void Ballast::touch(unsigned char value)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < size_; at += page)
        image_[at] = value;
}

} // namespace plcrt
