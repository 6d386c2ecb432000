#include "core/Memory.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUNUT_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUNUT_OWN_ALLOCATOR 1
#endif
#endif

using namespace qunut;

namespace {

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

// Both functions speak to glibc's allocator; a sanitizer's allocator of its own ignores them.
class TestMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
#if !defined(__GLIBC__)
        QSKIP("not glibc");
#elif defined(QUNUT_OWN_ALLOCATOR)
        QSKIP("the sanitizer's allocator replaces glibc's");
#endif
    }

    void largeBlockAfterALargerOneFreedHasPagesOfItsOwn();
    void freedPagesInsideTheHeapGoBack();
};

void TestMemory::largeBlockAfterALargerOneFreedHasPagesOfItsOwn()
{
#if defined(__GLIBC__)
    keepLargeBlocksApart();
    // Freeing a 4 MB block would have raised glibc's threshold to 4 MB.
    void* larger = std::malloc(4 << 20);
    QVERIFY(larger);
    std::free(larger);
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(1 << 20);
    QVERIFY(block);
    const size_t mappedAfter = mallinfo2().hblkhd;
    std::free(block);
    QVERIFY2(mappedAfter >= mappedBefore + (1 << 20), "the block went into the heap");
#endif
}

void TestMemory::freedPagesInsideTheHeapGoBack()
{
#if defined(__GLIBC__)
    keepLargeBlocksApart();
    // 24 MB in small blocks, written so that their pages are resident; all but the last freed,
    // which holds the top of the heap and so keeps free() from trimming it.
    constexpr int Count = 24 * 1024;
    std::vector<char*> blocks(Count);
    for (char*& b : blocks) {
        b = static_cast<char*>(std::malloc(1000));
        QVERIFY(b);
        std::memset(b, 0x5a, 1000);
    }
    for (int i = 0; i + 1 < Count; ++i)
        std::free(blocks[size_t(i)]);
    const long before = residentKiB();
    returnFreedMemory();
    const long after = residentKiB();
    std::free(blocks.back());
    QVERIFY(before > 0 && after > 0);
    QVERIFY2(before - after > 12L * 1024,
             qPrintable(QStringLiteral("resident %1 KiB before, %2 KiB after").arg(before).arg(after)));
#endif
}

QTEST_GUILESS_MAIN(TestMemory)
#include "tst_memory.moc"
