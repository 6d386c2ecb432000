#pragma once

// Every query of an accessible text interface at every offset, out-of-range ones included, for
// every boundary type, under a watchdog: a query that never returns fails the test with the
// query named instead of hanging it.

#include <QAccessible>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qunut::test {

inline const QAccessible::TextBoundaryType EveryBoundary[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

// Ends the process with a message naming the query when a query has not returned after limit.
class QueryWatchdog {
public:
    explicit QueryWatchdog(std::chrono::seconds limit = std::chrono::seconds(60))
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "FAIL! the text query %s at offset %d (boundary %d) never returned\n",
                               what_.load(), offset_.load(), boundary_.load());
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~QueryWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    QueryWatchdog(const QueryWatchdog&) = delete;
    QueryWatchdog& operator=(const QueryWatchdog&) = delete;

    void at(const char* what, int offset, int boundary)
    {
        what_ = what;
        offset_ = offset;
        boundary_ = boundary;
    }

private:
    std::atomic<const char*> what_ {""};
    std::atomic<int> offset_ {0};
    std::atomic<int> boundary_ {0};
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Checks every answer of text against its whole text; QVERIFY fails the calling test function.
inline void checkEveryQuery(QAccessibleTextInterface* text, const QString& whole)
{
    QVERIFY(text);
    QueryWatchdog watchdog;
    const int n = int(whole.size());
    // First every query once, so a hang shows before any answer is judged.
    for (const auto boundary : EveryBoundary) {
        for (int offset = -2; offset <= n + 2; ++offset) {
            int start = 0;
            int end = 0;
            watchdog.at("textAtOffset", offset, int(boundary));
            text->textAtOffset(offset, boundary, &start, &end);
            watchdog.at("textBeforeOffset", offset, int(boundary));
            text->textBeforeOffset(offset, boundary, &start, &end);
            watchdog.at("textAfterOffset", offset, int(boundary));
            text->textAfterOffset(offset, boundary, &start, &end);
        }
    }
    QCOMPARE(text->characterCount(), n);
    QCOMPARE(text->text(0, n), whole);
    QCOMPARE(text->text(-5, n + 5), whole);
    QCOMPARE(text->text(n, n + 3), QString());
    for (const auto boundary : EveryBoundary) {
        for (int offset = -2; offset <= n + 2; ++offset) {
            const QByteArray where = QByteArray::number(int(boundary)) + " @ " + QByteArray::number(offset);
            int start = 0;
            int end = 0;
            watchdog.at("textAtOffset", offset, int(boundary));
            const QString at = text->textAtOffset(offset, boundary, &start, &end);
            if (offset < 0 || offset > n) {
                QVERIFY2(at.isEmpty() && start == -1 && end == -1, (where).constData());
            } else if (offset == n && (boundary == QAccessible::CharBoundary || n == 0)) {
                QVERIFY2(at.isEmpty() && start == n && end == n, (where).constData());
            } else {
                // Whole: the item holds the offset (the last character for the end) and is
                // the text between its ends.
                const int inside = std::min(offset, n - 1);
                QVERIFY2(0 <= start && start <= inside && inside < end && end <= n, (where).constData());
                QVERIFY2(at == whole.mid(start, end - start), (where).constData());
                if (boundary == QAccessible::NoBoundary)
                    QVERIFY2(start == 0 && end == n, (where).constData());
                // Every offset of an item answers the same item.
                int again = 0;
                int againEnd = 0;
                text->textAtOffset(start, boundary, &again, &againEnd);
                QVERIFY2(again == start && againEnd == end, (where).constData());
            }

            watchdog.at("textBeforeOffset", offset, int(boundary));
            const QString before = text->textBeforeOffset(offset, boundary, &start, &end);
            if (before.isEmpty()) {
                QVERIFY2(start == -1 && end == -1, (where).constData());
            } else {
                QVERIFY2(0 <= start && start < end && end <= std::min(offset, n), (where).constData());
                QVERIFY2(before == whole.mid(start, end - start), (where).constData());
            }

            watchdog.at("textAfterOffset", offset, int(boundary));
            const QString after = text->textAfterOffset(offset, boundary, &start, &end);
            if (after.isEmpty()) {
                QVERIFY2(start == -1 && end == -1, (where).constData());
            } else {
                QVERIFY2(offset < start && start < end && end <= n, (where).constData());
                QVERIFY2(after == whole.mid(start, end - start), (where).constData());
            }
        }
    }
    // Attribute runs: never empty, each with the language, together the whole text.
    for (int offset = -2; offset <= n + 2; ++offset) {
        const QByteArray where = "attributes @ " + QByteArray::number(offset);
        int start = 0;
        int end = 0;
        watchdog.at("attributes", offset, -1);
        const QString attributes = text->attributes(offset, &start, &end);
        if (offset < 0 || offset > n) {
            QVERIFY2(attributes.isEmpty() && start == -1 && end == -1, (where).constData());
            continue;
        }
        QVERIFY2(attributes.split(u';').contains(QStringLiteral("language:ar")),
                 (where + ' ' + attributes.toUtf8()).constData());
        if (n == 0) {
            QVERIFY2(start == 0 && end == 0, (where).constData());
            continue;
        }
        const int inside = std::min(offset, n - 1);
        QVERIFY2(0 <= start && start <= inside && inside < end && end <= n, (where).constData());
    }
    int covered = 0;
    while (covered < n) {
        int start = 0;
        int end = 0;
        text->attributes(covered, &start, &end);
        QVERIFY2(start <= covered && end > covered, (QByteArray::number(covered)).constData());
        covered = end;
    }
    QCOMPARE(covered, n);
}

} // namespace qunut::test
