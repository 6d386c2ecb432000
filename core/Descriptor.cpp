#include "core/Descriptor.h"

#include <unistd.h>

namespace qunut {

void Descriptor::reset(int fd) noexcept
{
    const int old = std::exchange(fd_, fd);
    if (old >= 0 && old != fd)
        (void)::close(old);
}

bool Descriptor::close() noexcept
{
    const int fd = release();
    return fd < 0 || ::close(fd) == 0 || errno == EINTR;
}

} // namespace qunut
