// qunut-bench-session: one whole run of the program, driven through its own handlers, for the
// peak-memory figure. The five windows are created as the program creates them; then, inside
// whichever modal run is current, each step is started by a timer as a user's click would be:
// splash clicked, reader with a chapter chosen (and read full screen), search with a hit opened,
// the three pages, exit.
// It prints nothing on success but its own peak ("vmhwm <KiB>") on standard error; with
// --trace, the resident memory after every step too.

#include "content/ScratchFolder.h"
#include "pages/html.h"
#include "reader/ReadingView.h"
#include "reader/book.h"
#include "search/SearchAllChapters.h"
#include "search/search.h"
#include "shell/Program.h"
#include "shell/main.h"
#include "shell/splash.h"
#include "toolkit/ListBox.h"
#include "toolkit/Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace qunut;

// Long enough for the windows shown by a step to be painted before the next one.
constexpr int StepMs = 40;

struct Step {
    const char* name;
    std::function<void()> run;
};
std::deque<Step> steps;
bool trace = false;
// The step now running, for the trace of where the peak rises.
std::atomic<const char*> currentStep {"start-up"};

long statusKiB(const char* field);

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "qunut-bench-session: %s\n", what);
    std::exit(1);
}

// Each step arms the timer of the next before it runs, so a step that opens a modal window
// (and stays inside its run) does not hold up the ones after it.
void runNextStep()
{
    if (steps.empty())
        return;
    Step step = std::move(steps.front());
    steps.pop_front();
    currentStep = step.name;
    QTimer::singleShot(StepMs, qApp, &runNextStep);
    if (trace)
        std::fprintf(stderr, "before %s: rss %ld KiB, peak %ld KiB\n", step.name, statusKiB("VmRSS:"),
                     statusKiB("VmHWM:"));
    try {
        step.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qunut-bench-session: %s\n", e.what());
        std::exit(1);
    }
}

void selectHitOfChapter(int chapter)
{
    const int lines = searchf->ListBox1->Count();
    for (int k = lines - 1; k >= 0; --k) {
        if (search::SearchResults[size_t(k)].ChapterNo == chapter) {
            searchf->ListBox1->SetItemIndex(k);
            return;
        }
    }
    fail("the search found nothing in the chapter to open");
}

long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Resident memory by mapping (file, heap, anonymous), largest first.
void printLargestMappings()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    std::map<QByteArray, long> rss;
    QByteArray current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':'))
            current = parts.size() >= 6 ? parts.mid(5).join(' ') : QByteArray("[anonymous]");
        else if (line.startsWith("Rss:"))
            rss[current] += parts.value(1).toLong();
    }
    std::vector<std::pair<long, QByteArray>> sorted;
    long files = 0, anonymous = 0;
    for (const auto& [name, kib] : rss) {
        sorted.emplace_back(kib, name);
        (name.startsWith('/') ? files : anonymous) += kib;
    }
    std::fprintf(stderr, "  resident: %ld KiB mapped from files, %ld KiB heap and anonymous\n", files,
                 anonymous);
    std::sort(sorted.rbegin(), sorted.rend());
    for (size_t i = 0; i < sorted.size() && i < 25; ++i)
        std::fprintf(stderr, "  %6ld KiB  %s\n", sorted[i].first, sorted[i].second.constData());
    // Every face file mapped, however small: each is a face some text fell back on.
    for (const auto& [kib, name] : sorted) {
        const QByteArray lower = name.toLower();
        if (lower.endsWith(".ttf") || lower.endsWith(".otf") || lower.endsWith(".ttc"))
            std::fprintf(stderr, "  face %6ld KiB  %s\n", kib, name.constData());
    }
}

// With --trace: every rise of the high-water mark by a quarter MB or more, and the step it
// happened in, sampled from a thread so that steps inside modal runs are seen too.
void watchPeak(const std::atomic<bool>& done)
{
    long reported = 0;
    while (!done) {
        const long peak = statusKiB("VmHWM:");
        if (peak >= reported + 256) {
            std::fprintf(stderr, "peak %ld KiB during %s (anonymous %ld KiB, files %ld KiB)\n", peak,
                         currentStep.load(), statusKiB("RssAnon:"), statusKiB("RssFile:"));
            reported = peak;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qunut::choosePlatform())
        fail("no display (run it with QT_QPA_PLATFORM=offscreen)");
    content::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    qunut::endPlatformProbe();
    trace = QCoreApplication::arguments().contains(QStringLiteral("--trace"));
    std::atomic<bool> done {false};
    std::thread watcher;
    if (trace)
        watcher = std::thread(watchPeak, std::cref(done));

    // Its own scratch folder, so a test or a running copy using the program's is not disturbed.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QTemporaryDir scratchDir(base + QStringLiteral("/qunut-session-XXXXXX"));
    if (!scratchDir.isValid())
        fail("cannot create a scratch folder");
    content::setProgramScratch(content::ScratchFolder(scratchDir.path()));

    shell::startProgram();
    if (trace) {
        std::fprintf(stderr, "windows created: rss %ld KiB, peak %ld KiB\n", statusKiB("VmRSS:"),
                     statusKiB("VmHWM:"));
        printLargestMappings();
    }

    // Modal windows stay open inside the step that showed them; the later steps run in there.
    steps = {
        {"splash click (menu)", [] { splashf->Image1Click(); }},
        {"reader", [] { mainf->Button1Click(); }},
        {"chapter 10",
         [] {
             bookf->ListBox1->SetItemIndex(9);
             bookf->ListBox1Click();
         }},
        {"reading view", [] { bookf->N4Click(); }},
        {"reading view left", [] { bookf->readingView()->leave(); }},
        {"reader closed", [] { bookf->Label1Click(); }},
        {"search window", [] { mainf->Button2Click(); }},
        {"search and open a hit",
         [] {
             searchf->Edit1->setText(QStringLiteral("\u0627\u0644\u062F\u0639\u0627\u0621"));
             searchf->Button1Click();
             selectHitOfChapter(10);
             searchf->ListBox1DblClick();
         }},
        {"reader closed", [] { bookf->Label1Click(); }},
        {"search closed", [] { searchf->Label1Click(); }},
        {"page 1", [] { mainf->Button3Click(); }},
        {"page 1 closed", [] { htmlf->Label1Click(); }},
        {"page 2", [] { mainf->Button6Click(); }},
        {"page 2 closed", [] { htmlf->Label1Click(); }},
        {"page 3", [] { mainf->Button5Click(); }},
        {"page 3 closed", [] { htmlf->Label1Click(); }},
        {"exit (splash)", [] { mainf->Label9Click(); }},
        {"splash click (end)",
         [] {
             if (trace)
                 printLargestMappings();
             splashf->Image1Click();
         }},
    };
    QTimer::singleShot(StepMs, qApp, &runNextStep);
    shell::runProgram();
    shell::endProgram();

    done = true;
    if (watcher.joinable())
        watcher.join();
    if (!steps.empty())
        fail("the run ended before its last step");
    std::fprintf(stderr, "vmhwm %ld\n", statusKiB("VmHWM:"));
    return 0;
}
