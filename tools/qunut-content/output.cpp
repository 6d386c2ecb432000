#include "output.h"

#include "core/Descriptor.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool sayWriteError()
{
    QTextStream(stderr) << "Stream write error\n";
    return false;
}

} // namespace

void holdStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        // open takes the lowest free number, which is fd: read-only, so a write to it fails.
        qunut::Descriptor held(::open("/dev/null", O_RDONLY));
        if (held.get() == fd)
            (void)held.release(); // kept for the life of the tool
    }
}

bool writeOut(const QByteArray& bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        return sayWriteError();
    return true;
}

bool finishOut(QTextStream& out)
{
    out.flush();
    if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return sayWriteError();
    return true;
}

int finishedWith(QTextStream& out, int code)
{
    return finishOut(out) ? code : 1;
}
