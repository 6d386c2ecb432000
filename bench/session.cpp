// qunut-bench-session: one whole run of the program, driven through its own handlers, for the
// peak-memory figure. The five windows are created as the program creates them; then, inside
// whichever modal run is current, each step is started by a timer as a user's click would be:
// splash clicked, reader with a chapter chosen, search with a hit opened, the three pages, exit.
// It prints nothing on success but its own peak ("vmhwm <KiB>") on standard error.

#include "content/ScratchFolder.h"
#include "pages/html.h"
#include "reader/book.h"
#include "search/ResultList.h"
#include "search/SearchAllChapters.h"
#include "search/search.h"
#include "shell/Program.h"
#include "shell/main.h"
#include "shell/splash.h"
#include "toolkit/Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>

namespace {

using namespace qunut;

// Long enough for the windows shown by a step to be painted before the next one.
constexpr int StepMs = 40;

std::deque<std::function<void()>> steps;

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
    std::function<void()> step = std::move(steps.front());
    steps.pop_front();
    QTimer::singleShot(StepMs, qApp, &runNextStep);
    try {
        step();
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

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    qunut::choosePlatform();
    content::ignoreFileSizeSignal();
    QApplication app(argc, argv);

    // Its own scratch folder, so a test or a running copy using the program's is not disturbed.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QTemporaryDir scratchDir(base + QStringLiteral("/qunut-session-XXXXXX"));
    if (!scratchDir.isValid())
        fail("cannot create a scratch folder");
    search::SetWindowScratch(content::ScratchFolder(scratchDir.path()));
    pages::SetWindowScratch(content::ScratchFolder(scratchDir.path()));

    shell::StartProgram();

    steps = {
        [] { splashf->Image1Click(); },                       // the menu, modally
        [] { mainf->Button1Click(); },                        // the reader, modally
        [] {
            bookf->ListBox1->SetItemIndex(9);
            bookf->ListBox1Click();
        },
        [] { bookf->Label1Click(); },
        [] { mainf->Button2Click(); },                        // the search window, modally
        [] {
            searchf->Edit1->setText(QStringLiteral("\u0627\u0644\u062F\u0639\u0627\u0621"));
            searchf->Button1Click();
            selectHitOfChapter(10);
            searchf->ListBox1DblClick();                      // the reader over it
        },
        [] { bookf->Label1Click(); },
        [] { searchf->Label1Click(); },
        [] { mainf->Button3Click(); },                        // page 1, modally
        [] { htmlf->Label1Click(); },
        [] { mainf->Button6Click(); },                        // page 2
        [] { htmlf->Label1Click(); },
        [] { mainf->Button5Click(); },                        // page 3
        [] { htmlf->Label1Click(); },
        [] { mainf->Label9Click(); },                         // exit: the splash again
        [] { splashf->Image1Click(); },                       // ends the run
    };
    QTimer::singleShot(StepMs, qApp, &runNextStep);
    shell::RunProgram();
    shell::EndProgram();

    if (!steps.empty())
        fail("the run ended before its last step");
    std::fprintf(stderr, "vmhwm %ld\n", peakKiB());
    return 0;
}
