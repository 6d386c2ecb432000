#pragma once

#include <cerrno>
#include <utility>

namespace qunut {

// A file descriptor owned: closed when its owner goes, unless released first. It cannot be
// copied, and a move hands it over and leaves nothing behind, so it is closed exactly once.
class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up unclosed: the caller owns it now.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held, unless it is fd itself, and holds fd instead.
    void reset(int fd = -1) noexcept;
    // Closes now and tells whether the close went well: a failed close may have lost what was
    // written. Linux frees the descriptor even when a signal interrupts the close, so that
    // counts as done and is never tried again (another thread may own the number by then).
    bool close() noexcept;

private:
    int fd_ = -1;
};

// Calls call again while a signal interrupts it (-1 with errno EINTR), and only then: every
// other result, a failure too, comes back as it is. Not for close (see Descriptor::close).
template <typename Call>
auto retryOnInterrupt(Call&& call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace qunut
