// qunut-bench: the book's costs measured side by side in one run, each against the floor that no
// implementation can go below. One line per figure: "name: median <ms> ms[, <r>x <floor>]".
// In-process figures run interleaved, round after round, so drift hits all of them alike; the
// two start-up programs run alternately. Nothing here asserts a time.
//
//   qunut-bench [--detail] [--only FIGURE[,FIGURE...]] [--rounds N] [--program PATH]
//               [--reference PATH] [--session PATH]
// --detail adds the steps of the figures that miss their targets; --only runs the in-process
// figures named alone (for perf or callgrind, or a figure beside its floor; large_chapter names
// the large chapter figures), --rounds fixes the number of measured rounds.

#include "bench/Median.h"
#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "content/ScratchFolder.h"
#include "content/StoredItem.h"
#include "content/fonts/EmbeddedFonts.h"
#include "core/Error.h"
#include "core/Memory.h"
#include "pages/HtmlView.h"
#include "pages/PreparedPages.h"
#include "pages/WordHtml.h"
#include "pages/html.h"
#include "reader/DocumentBuilder.h"
#include "reader/ReadingView.h"
#include "reader/RichTextView.h"
#include "reader/rtf/RichTextModel.h"
#include "reader/rtf/RtfReader.h"
#include "search/HiddenViewSearch.h"
#include "search/SearchAllChapters.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace qunut;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using qunut::bench::median;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "qunut-bench: %s\n", what.c_str());
    std::exit(2);
}

// Keeps results alive so the compiler cannot drop the work that made them.
volatile qsizetype g_sink = 0;

// The width the reader's view lays chapters out at.
constexpr int ReaderWidth = 711;
constexpr int Chapter10 = 10;
constexpr int PageCount = 3;

struct Options {
    bool detail = false;
    QString only;   // one in-process figure alone, for a profiler
    int rounds = 0; // measured rounds; 0: as many as the time budget allows
    QString program;
    QString reference;
    QString session;
};

// ---------------------------------------------------------------------------------------------
// The floors: plain zlib, plain POSIX writes.

struct Chapters {
    std::vector<QByteArray> streams;   // the stored zlib streams
    std::vector<QByteArray> documents; // their inflated documents
};

Chapters loadChapters()
{
    Chapters c;
    for (int n = 1; n <= content::ChapterCount; ++n) {
        const content::StoredItem item =
            content::OpenStoredItem(content::TypeChapter, content::chapterItemName(n));
        c.streams.push_back(item.bytes());
        c.documents.push_back(content::inflateDocument(item.bytes()));
    }
    return c;
}

// One zlib stream into a buffer that already has the document's size.
void inflateInto(const QByteArray& stream, QByteArray& out)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        fail("inflateInit failed");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || zs.avail_out != 0)
        fail("a stored chapter does not inflate to its size");
}

// Written over from the start and cut to size, as the extraction does: emptying the file first
// (O_TRUNC) costs more on ext4, and a floor must not do more than the code it bounds.
void writeFile(const QByteArray& path, const QByteArray& bytes, qsizetype piece = 0)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create " + path.toStdString());
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(piece > 0 ? std::min(piece, left) : left));
        if (n <= 0)
            fail("write failed");
        p += n;
        left -= n;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0)
        fail("ftruncate failed");
    ::close(fd);
}

// Forces the layout of every block, whatever the layout left for later.
void finishLayout(QTextDocument& doc)
{
    g_sink = g_sink + qsizetype(doc.documentLayout()->documentSize().height());
}

bool fullyLaidOut(const QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!b.layout() || b.layout()->lineCount() == 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Processes started for the start-up and memory figures.

// Whether a widget has painted since reset(); wait() runs the event loop until it has.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    void reset() { painted_ = false; }
    void wait()
    {
        const Clock::time_point start = Clock::now();
        while (!painted_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (msSince(start) > 10000)
                fail("a page view did not paint");
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

struct ChildRun {
    double wallMs = -1; // spawn to the mark on its standard error
    double markMs = -1; // the child's own reading of the mark
    long maxRssKiB = -1;
    bool ok = false;
    std::string err; // what it wrote on its standard error
};

// Starts program with the environment given on top of ours. With mark, waits for the first-paint
// line on its standard error and kills it; without, waits for its end.
ChildRun runChild(const QString& program, const char* mark, int timeoutMs)
{
    ChildRun result;
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0)
        fail("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};

    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    if (rc != 0) {
        ::close(pipeFd[0]);
        fail("cannot start " + path.toStdString());
    }

    std::string err;
    bool marked = false;
    char buf[4096];
    for (;;) {
        const int left = timeoutMs - int(msSince(start));
        if (left <= 0)
            break;
        pollfd pfd {pipeFd[0], POLLIN, 0};
        if (::poll(&pfd, 1, left) <= 0)
            break;
        const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n <= 0)
            break;
        err.append(buf, size_t(n));
        if (mark) {
            const size_t at = err.find(mark);
            if (at != std::string::npos && err.find('\n', at) != std::string::npos) {
                result.wallMs = msSince(start);
                result.markMs = std::atof(err.c_str() + at + std::strlen(mark));
                marked = true;
                break;
            }
        }
    }
    if (mark || msSince(start) >= timeoutMs)
        ::kill(pid, SIGKILL);
    ::close(pipeFd[0]);

    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) == pid)
        result.maxRssKiB = usage.ru_maxrss;
    result.ok = mark ? marked : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!result.ok && !err.empty())
        std::fprintf(stderr, "qunut-bench: %s said: %s\n", path.constData(), err.c_str());
    result.err = std::move(err);
    return result;
}

// Before the QApplication exists, so applicationDirPath() is not available yet.
QString besideMe(const QString& argv0, const char* name)
{
    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (self.isEmpty())
        self = argv0;
    return QFileInfo(self).absolutePath() + QLatin1Char('/') + QLatin1String(name);
}

bool runnable(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isExecutable();
}

// ---------------------------------------------------------------------------------------------

struct Figure {
    const char* name;
    std::function<void()> run;    // one timed repetition
    std::function<void()> before; // untimed preparation of the next repetition
    int perRound = 1;
    std::vector<double> samples;
};

void printFigure(const char* name, double ms, const char* floorName = nullptr, double floorMs = 0)
{
    if (floorName && floorMs > 0)
        std::printf("%s: median %.3f ms, %.2fx %s\n", name, ms, ms / floorMs, floorName);
    else
        std::printf("%s: median %.3f ms\n", name, ms);
    std::fflush(stdout);
}

Options parseOptions(const QStringList& args)
{
    Options o;
#ifdef QUNUT_BENCH_PROGRAM
    o.program = QStringLiteral(QUNUT_BENCH_PROGRAM);
#endif
    o.reference = besideMe(args.value(0), "startup_reference");
    o.session = besideMe(args.value(0), "qunut-bench-session");
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail("missing value after " + a.toStdString());
            return args[++i];
        };
        if (a == u"--detail")
            o.detail = true;
        else if (a == u"--program")
            o.program = value();
        else if (a == u"--reference")
            o.reference = value();
        else if (a == u"--session")
            o.session = value();
        else if (a == u"--only")
            o.only = value();
        else if (a == u"--rounds")
            o.rounds = value().toInt();
        else
            fail("unknown argument " + a.toStdString()
                 + " (use --detail, --only FIGURE, --rounds N, --program PATH, --reference PATH, --session "
                   "PATH)");
    }
    return o;
}

// ---------------------------------------------------------------------------------------------
// Peak memory of a whole run (every window, one search, one opened hit).

struct SessionPeaks {
    bool measured = false;
    std::vector<double> peakMiB;
    std::vector<double> ownPeakMiB; // the run's own high-water mark (VmHWM)
    long startRssKiB = 0;           // this process when it started them
};

// Measured first: a child's ru_maxrss also counts the memory of the process it was started from
// (posix_spawn execs from this process's address space), which is smallest now, before Qt is
// running.
SessionPeaks measureSessionPeaks(const Options& options)
{
    SessionPeaks peaks;
    rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    peaks.startRssKiB = self.ru_maxrss;
    peaks.measured = options.only.isEmpty() && runnable(options.session);
    if (!peaks.measured)
        return peaks;
    constexpr int SessionRuns = 3;
    for (int i = 0; i < SessionRuns; ++i) {
        const ChildRun run = runChild(options.session, nullptr, 20000);
        if (!run.ok)
            fail("the session run failed");
        peaks.peakMiB.push_back(double(run.maxRssKiB) / 1024.0);
        const size_t at = run.err.find("vmhwm ");
        if (at != std::string::npos)
            peaks.ownPeakMiB.push_back(std::atof(run.err.c_str() + at + 6) / 1024.0);
    }
    return peaks;
}

void printSessionPeaks(const SessionPeaks& peaks, const Options& options)
{
    if (peaks.measured) {
        std::printf("peak_rss: %.1f MB\n", median(peaks.peakMiB));
        if (options.detail)
            std::printf("  peak_rss runs: %zu; the run's own high-water mark (VmHWM) %.1f MB; "
                        "this process when it started them: %.1f MB\n",
                        peaks.peakMiB.size(), median(peaks.ownPeakMiB), double(peaks.startRssKiB) / 1024.0);
    } else if (options.only.isEmpty()) {
        std::fprintf(stderr, "qunut-bench: peak_rss skipped: qunut-bench-session not found\n");
    }
}

// ---------------------------------------------------------------------------------------------
// The in-process figures.

struct Hit {
    int start = -1;
    int length = 0;
};

// The last hit in the chapter, so the view has to scroll to it.
Hit lastHitIn(int chapter, int hits)
{
    Hit hit;
    for (int k = 0; k < hits; ++k) {
        const search::Tser_table& r = search::SearchResults[size_t(k)];
        if (r.ChapterNo == chapter) {
            hit.start = r.FoundStart;
            hit.length = r.FoundLength;
        }
    }
    return hit;
}

// What the figures and their details work on; made once, in main.
struct Scene {
    const content::ScratchFolder& scratch;
    // The same folder with every chapter kept, as the book keeps them while the splash shows.
    const content::ScratchFolder& keptScratch;
    const QString& chapterFile;
    const QByteArray& chapterFileName;
    const Chapters& chapters;
    std::vector<QByteArray>& inflated; // buffers of the documents' sizes, for the floors
    QWidget& readerWindow;
    RichTextView& reader;
    search::HiddenViewSearch& hiddenView;
    search::SearchSink& sink;
    const QString& searchText;
    int searchHits = 0;
    Hit hit;
    // A chapter file too tall for Qt's page-less layout: 4000 words at 1638 pt.
    QByteArray giantChapter;
    // The layout the view uses: its default font and text option.
    QFont viewFont;
    QTextOption viewOption;
};

// Chapter 10 freshly built with the view's font and text option, for layout_ch10.
class LayoutDocument {
public:
    LayoutDocument(const rtf::RichDocument& chapter, const Scene& scene)
        : chapter_(chapter), font_(scene.viewFont), option_(scene.viewOption)
    {
        rebuild();
    }

    void rebuild()
    {
        doc_ = std::make_unique<QTextDocument>();
        doc_->setDefaultFont(font_);
        doc_->setDefaultTextOption(option_);
        buildTextDocument(chapter_, *doc_);
    }

    QTextDocument& document() { return *doc_; }

private:
    const rtf::RichDocument& chapter_;
    QFont font_;
    QTextOption option_;
    std::unique_ptr<QTextDocument> doc_;
};

std::vector<Figure> makeFigures(Scene& s, LayoutDocument& layout)
{
    std::vector<Figure> figures;
    figures.push_back({"floor_inflate",
                       [&s] {
                           for (size_t i = 0; i < s.chapters.streams.size(); ++i)
                               inflateInto(s.chapters.streams[i], s.inflated[i]);
                       },
                       {},
                       5,
                       {}});
    figures.push_back({"floor_extract",
                       [&s] {
                           for (size_t i = 0; i < s.chapters.streams.size(); ++i) {
                               inflateInto(s.chapters.streams[i], s.inflated[i]);
                               writeFile(s.chapterFileName, s.inflated[i]);
                           }
                       },
                       {},
                       5,
                       {}});
    figures.push_back({"read_all",
                       [&s] {
                           for (const QByteArray& d : s.chapters.documents)
                               g_sink = g_sink + qsizetype(rtf::readDocument(d).text().size());
                       },
                       {},
                       5,
                       {}});
    figures.push_back({"layout_ch10",
                       [&layout] {
                           layout.document().setTextWidth(ReaderWidth);
                           finishLayout(layout.document());
                       },
                       [&layout] { layout.rebuild(); },
                       1,
                       {}});
    // What the reader's chapter list does for line 10, then the layout the event loop would
    // otherwise finish a moment later.
    figures.push_back({"open_ch10",
                       [&s] {
                           s.scratch.EnsureScratchFolder();
                           s.scratch.ExtractChapter(Chapter10);
                           s.reader.LoadFromFile(s.chapterFile);
                           s.reader.Perform(EM_SCROLLCARET);
                           finishLayout(*s.reader.document());
                       },
                       {},
                       1,
                       {}});
    // Sampled like its floor, five times a round: run once after the layouts above, it would
    // find the caches theirs and the floor's samples warm.
    figures.push_back(
        {"search_all",
         [&s] {
             g_sink = g_sink + search::SearchAllChapters(s.searchText, s.hiddenView, s.scratch, s.sink).hits;
         },
         {},
         5,
         {}});
    // The search as the book runs it, on the chapters it inflated and read ahead.
    figures.push_back(
        {"search_kept",
         [&s] {
             g_sink =
                 g_sink + search::SearchAllChapters(s.searchText, s.hiddenView, s.keptScratch, s.sink).hits;
         },
         {},
         5,
         {}});
    // A double-click on a result line: extract and load into the hidden reader, place the
    // caret, show the reader (which builds and lays out), select, scroll, delete the file.
    figures.push_back({"open_hit",
                       [&s] {
                           s.scratch.ExtractChapter(Chapter10);
                           s.reader.LoadFromFile(s.chapterFile);
                           s.reader.SetSelStart(s.hit.start);
                           s.readerWindow.show();
                           s.reader.SetFocus();
                           s.reader.SetSelLength(s.hit.length);
                           s.reader.Perform(EM_SCROLLCARET);
                           content::deleteScratchFile(s.chapterFile);
                           finishLayout(*s.reader.document());
                       },
                       [&s] {
                           s.readerWindow.hide();
                           QCoreApplication::processEvents();
                       },
                       1,
                       {}});
    // The shown reader given the too tall chapter file, until laid out to its end.
    figures.push_back({"open_giant",
                       [&s] {
                           writeFile(s.chapterFileName, s.giantChapter);
                           s.reader.LoadFromFile(s.chapterFile);
                           s.readerWindow.show();
                           finishLayout(*s.reader.document());
                       },
                       [&s] {
                           s.readerWindow.hide();
                           QCoreApplication::processEvents();
                       },
                       1,
                       {}});
    return figures;
}

// The page viewer opening page k as OpenPage does, until its view has painted the page, against
// a bare QTextBrowser of the same size in a window of the same size, given the page file's HTML
// (read and decoded by the page's own code page), until it has painted.
class PageScene {
public:
    explicit PageScene(const content::ScratchFolder& scratch)
        : scratch_(scratch), bareView_(new QTextBrowser(&referenceWindow_)),
          viewerPaint_(viewer_.WebBrowser1->viewport()), referencePaint_(bareView_->viewport())
    {
        referenceWindow_.resize(viewer_.size());
        bareView_->setGeometry(viewer_.WebBrowser1->geometry());
    }

    static std::string pageName(int k) { return "open_page" + std::to_string(k); }
    static std::string referenceName(int k) { return "page_reference_" + std::to_string(k); }

    // Both windows hidden and what either view had left for later (the rest of a layout, its
    // paints) done, so it counts in no figure: neither this scene's nor the next one's.
    void settle()
    {
        viewer_.hide();
        referenceWindow_.hide();
        finishLayout(*viewer_.WebBrowser1->document());
        finishLayout(*bareView_->document());
        QCoreApplication::processEvents();
    }

    void addFigures(std::vector<Figure>& figures)
    {
        const auto hidePages = [this] { settle(); };
        for (int k = 1; k <= PageCount; ++k) {
            names_.push_back(pageName(k));
            names_.push_back(referenceName(k));
        }
        for (int k = 1; k <= PageCount; ++k) {
            figures.push_back(
                {names_[2 * size_t(k - 1)].c_str(), [this, k] { openPage(k); }, hidePages, 1, {}});
            figures.push_back(
                {names_[2 * size_t(k - 1) + 1].c_str(), [this, k] { openReference(k); }, hidePages, 1, {}});
        }
    }

private:
    void openPage(int k)
    {
        const QString pageFile = scratch_.pageFilePath(k);
        scratch_.ExtractPage(k);
        viewer_.WebBrowser1->Navigate(pageFile);
        returnFreedMemory();
        viewerPaint_.reset();
        viewer_.show();
        viewerPaint_.wait();
        content::deleteScratchFile(pageFile);
    }

    void openReference(int k)
    {
        const QString pageFile = scratch_.pageFilePath(k);
        scratch_.ExtractPage(k);
        QFile file(pageFile);
        if (!file.open(QIODevice::ReadOnly))
            fail("cannot read a page file");
        QStringDecoder decode("windows-1256");
        bareView_->setHtml(decode(file.readAll()));
        file.close();
        referencePaint_.reset();
        referenceWindow_.show();
        referencePaint_.wait();
        content::deleteScratchFile(pageFile);
    }

    const content::ScratchFolder& scratch_;
    Thtmlf viewer_;
    QWidget referenceWindow_;
    QTextBrowser* bareView_;
    PaintWatch viewerPaint_;
    PaintWatch referencePaint_;
    std::vector<std::string> names_; // the figures keep pointers into these
};

// The reading view opening chapter 10 over the whole screen until it has painted, and turning
// one page until painted, against a bare QTextDocument built from the same chapter, laid out at
// the view's column width and drawn one page of the same height in a window of the same size.
// Before each sample, settleOthers finishes what the figures before them left for later (the
// page views' lazy layout would otherwise run in whichever of the two waits for its paint).
class ReadingScene {
public:
    ReadingScene(const rtf::RichDocument& chapter, std::function<void()> settleOthers)
        : chapter_(chapter), settleOthers_(std::move(settleOthers)), viewPaint_(&view_),
          referencePaint_(&reference_)
    {
        // Once, to learn the column and page the reference draws.
        view_.setChapter(Chapter10, content::ChapterCount, title(), chapter_);
        view_.open(nullptr, 0);
        viewPaint_.wait();
        reference_.column = view_.columnRect();
        reference_.resize(view_.size());
        view_.leave();
        QCoreApplication::processEvents();
    }

    void addFigures(std::vector<Figure>& figures)
    {
        figures.push_back({"reading_open_reference",
                           [this] {
                               reference_.document = std::make_unique<QTextDocument>();
                               buildTextDocument(chapter_, *reference_.document);
                               reference_.document->setDocumentMargin(0);
                               reference_.document->setTextWidth(reference_.column.width());
                               finishLayout(*reference_.document);
                               reference_.top = 0;
                               referencePaint_.reset();
                               reference_.show();
                               referencePaint_.wait();
                           },
                           [this] {
                               reference_.hide();
                               settleOthers_();
                           },
                           1,
                           {}});
        figures.push_back({"reading_open",
                           [this] {
                               view_.setChapter(Chapter10, content::ChapterCount, title(), chapter_);
                               viewPaint_.reset();
                               view_.open(nullptr, 0);
                               viewPaint_.wait();
                           },
                           [this] {
                               view_.leave();
                               // The laid-out chapter leave() hands to the event loop: the
                               // program's own loop frees it, a bare processEvents() does not.
                               QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                               settleOthers_();
                           },
                           1,
                           {}});
        figures.push_back({"reading_turn_reference",
                           [this] {
                               reference_.top += reference_.column.height();
                               reference_.repaint();
                           },
                           [this] {
                               if (reference_.top + reference_.column.height()
                                   >= reference_.document->size().height())
                                   reference_.top = 0;
                           },
                           5,
                           {}});
        figures.push_back({"reading_turn",
                           [this] {
                               view_.nextPage();
                               view_.repaint();
                           },
                           [this] {
                               if (view_.pageIndex() + 1 >= view_.pageCount())
                                   view_.firstPage();
                           },
                           5,
                           {}});
    }

private:
    class BarePage : public QWidget {
    public:
        std::unique_ptr<QTextDocument> document;
        QRectF column;
        qreal top = 0;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            if (!document)
                return;
            painter.translate(column.left(), column.top() - top);
            document->drawContents(&painter, QRectF(0, top, column.width(), column.height()));
        }
    };

    static QString title() { return content::chapters()[size_t(Chapter10 - 1)].readerTitle.toString(); }

    const rtf::RichDocument& chapter_;
    std::function<void()> settleOthers_;
    ReadingView view_;
    BarePage reference_;
    PaintWatch viewPaint_;
    PaintWatch referencePaint_;
};

void sampleRound(std::vector<Figure>& figures, const Options& options, bool measured)
{
    for (Figure& f : figures) {
        if (!options.only.isEmpty() && !options.only.split(u',').contains(QLatin1String(f.name)))
            continue;
        for (int r = 0; r < f.perRound; ++r) {
            if (f.before)
                f.before();
            const Clock::time_point t = Clock::now();
            f.run();
            const double ms = msSince(t);
            if (measured)
                f.samples.push_back(ms);
            // Paint and other posted work of a shown view stay out of the next sample.
            QCoreApplication::processEvents();
        }
    }
}

// Rounds until about 11 s have gone, the first two as warm-up.
void runRounds(std::vector<Figure>& figures, const Options& options)
{
    constexpr double InProcessBudgetMs = 11000;
    constexpr int WarmupRounds = 2;
    constexpr int MaxRounds = 400;
    const Clock::time_point roundsStart = Clock::now();
    for (int round = 0; round < MaxRounds; ++round) {
        sampleRound(figures, options, round >= WarmupRounds);
        if (options.rounds > 0 && round + 1 >= WarmupRounds + options.rounds)
            break;
        if (round >= WarmupRounds + 10 && msSince(roundsStart) > InProcessBudgetMs)
            break;
    }
}

double medianOf(const std::vector<Figure>& figures, const char* name)
{
    for (const Figure& f : figures)
        if (std::strcmp(f.name, name) == 0)
            return median(f.samples);
    return 0.0;
}

void printFigures(const std::vector<Figure>& figures)
{
    const double inflateMs = medianOf(figures, "floor_inflate");
    const double extractMs = medianOf(figures, "floor_extract");
    const double layoutMs = medianOf(figures, "layout_ch10");
    printFigure("floor_inflate", inflateMs);
    printFigure("floor_extract", extractMs);
    printFigure("read_all", medianOf(figures, "read_all"), "floor_inflate", inflateMs);
    printFigure("layout_ch10", layoutMs);
    printFigure("open_ch10", medianOf(figures, "open_ch10"), "layout_ch10", layoutMs);
    printFigure("search_all", medianOf(figures, "search_all"), "floor_extract", extractMs);
    printFigure("search_kept", medianOf(figures, "search_kept"), "floor_extract", extractMs);
    printFigure("open_hit", medianOf(figures, "open_hit"), "layout_ch10", layoutMs);
    for (const char* name : {"reading_open", "reading_turn"}) {
        const std::string reference = std::string(name) + "_reference";
        const double referenceMs = medianOf(figures, reference.c_str());
        printFigure(reference.c_str(), referenceMs);
        printFigure(name, medianOf(figures, name), "reference", referenceMs);
    }
    for (int k = 1; k <= PageCount; ++k) {
        const std::string reference = PageScene::referenceName(k);
        const double referenceMs = medianOf(figures, reference.c_str());
        printFigure(reference.c_str(), referenceMs);
        printFigure(PageScene::pageName(k).c_str(), medianOf(figures, PageScene::pageName(k).c_str()),
                    reference.c_str(), referenceMs);
    }
}

// Hostile documents: the reader against the floor of widening the same bytes to UTF-16, and the
// view's build and full layout of them. A few samples each, after the rounds.
void printHostileFigures(RichTextView& reader, const rtf::RichDocument& chapter10)
{
    const QByteArray pars = "{\\rtf1 " + QByteArray("\\par").repeated(2000000) + "}";
    const QByteArray lineEnds = "{\\rtf1 " + QByteArray("\\\n").repeated(16000000) + "}";
    const QByteArray runs = "{\\rtf1 " + QByteArray("{\\b a}{\\i b}").repeated(20000) + "}";
    auto sampled = [](int n, const std::function<void()>& run) {
        std::vector<double> ms;
        for (int i = 0; i < n; ++i) {
            const Clock::time_point t = Clock::now();
            run();
            ms.push_back(msSince(t));
            QCoreApplication::processEvents();
        }
        return median(ms);
    };
    auto widen = [](const QByteArray& bytes) {
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(out.data());
        for (const char c : bytes)
            *d++ = char16_t(static_cast<unsigned char>(c));
        g_sink = g_sink + qsizetype(out.size()) + out.back().unicode();
    };
    auto read = [](const QByteArray& bytes) {
        g_sink = g_sink + qsizetype(rtf::readDocument(bytes).text().size());
    };
    auto view = [&reader](const QByteArray& bytes) {
        reader.setRichDocument(rtf::readDocument(bytes));
        finishLayout(*reader.document());
    };
    const double floorPars = sampled(5, [&] { widen(pars); });
    const double floorLineEnds = sampled(3, [&] { widen(lineEnds); });
    printFigure("read_pars_8mb", sampled(5, [&] { read(pars); }), "floor_widen", floorPars);
    printFigure("read_line_ends_32mb", sampled(3, [&] { read(lineEnds); }), "floor_widen", floorLineEnds);
    printFigure("read_runs_40k", sampled(5, [&] { read(runs); }));
    printFigure("view_runs_40k", sampled(3, [&] { view(runs); }));
    printFigure("view_pars_8mb", sampled(3, [&] { view(pars); }));
    reader.setRichDocument(chapter10);
}

// Chapter 10 repeated n times, as one document.
rtf::RichDocument repeatedChapter(const rtf::RichDocument& chapter, int n)
{
    rtf::RichDocument out;
    for (int i = 0; i < n; ++i)
        for (const rtf::Paragraph& paragraph : chapter.paragraphs())
            out.append(paragraph);
    return out;
}

// A large chapter in the shown reader: from the document given to the view's first paint, and
// to the end of its layout. The first paint should grow no faster than the chapter.
void printLargeChapterFigures(RichTextView& reader, const rtf::RichDocument& chapter10)
{
    PaintWatch paint(reader.viewport());
    for (const int n : {1, 10, 100}) {
        const rtf::RichDocument large = repeatedChapter(chapter10, n);
        std::vector<double> firstPaint;
        std::vector<double> laidOut;
        for (int i = 0; i < 5; ++i) {
            reader.setRichDocument(rtf::RichDocument());
            QCoreApplication::processEvents();
            paint.reset();
            const Clock::time_point t = Clock::now();
            reader.setRichDocument(large);
            paint.wait();
            firstPaint.push_back(msSince(t));
            // A long chapter's later parts are laid out on the event loop's later turns.
            const QTextBlock last = reader.document()->lastBlock();
            while (!last.isVisible())
                QCoreApplication::processEvents();
            finishLayout(*reader.document());
            laidOut.push_back(msSince(t));
        }
        const std::string name = "ch10x" + std::to_string(n);
        printFigure(("first_paint_" + name).c_str(), median(firstPaint));
        printFigure(("laid_out_" + name).c_str(), median(laidOut));
    }
    reader.setRichDocument(chapter10);
}

// ---------------------------------------------------------------------------------------------
// --detail: where the time of the figures goes.

// Where open_ch10 goes, step by step, against the same steps done without the widget.
void detailOpenChapter(Scene& s)
{
    std::vector<double> extract, read, build, layout, viewLoad, viewScroll, viewFinish;
    for (int i = 0; i < 30; ++i) {
        Clock::time_point t = Clock::now();
        s.scratch.ExtractChapter(Chapter10);
        extract.push_back(msSince(t));
        rtf::RichTextModel model;
        t = Clock::now();
        model.loadFromFile(s.chapterFile);
        read.push_back(msSince(t));
        QTextDocument doc;
        doc.setDefaultFont(s.viewFont);
        doc.setDefaultTextOption(s.viewOption);
        t = Clock::now();
        buildTextDocument(model.document(), doc);
        build.push_back(msSince(t));
        t = Clock::now();
        doc.setTextWidth(ReaderWidth);
        finishLayout(doc);
        layout.push_back(msSince(t));

        t = Clock::now();
        s.reader.LoadFromFile(s.chapterFile);
        viewLoad.push_back(msSince(t));
        t = Clock::now();
        s.reader.Perform(EM_SCROLLCARET);
        viewScroll.push_back(msSince(t));
        t = Clock::now();
        finishLayout(*s.reader.document());
        viewFinish.push_back(msSince(t));
        QCoreApplication::processEvents();
    }
    std::printf("  chapter 10 by steps: extract %.3f, read %.3f, build %.3f, layout %.3f ms\n",
                median(extract), median(read), median(build), median(layout));
    std::printf("  in the shown view: LoadFromFile %.3f (read, build, set, first layout), "
                "scroll %.3f, rest of the layout %.3f ms\n",
                median(viewLoad), median(viewScroll), median(viewFinish));
}

struct SearchSteps {
    double extract = 0;
    double load = 0;
    double file = 0;
    double read = 0;
};

// The ten extractions, the ten loads of the chapter file, and the same file read plainly and
// its RTF read on its own.
SearchSteps timeSearchSteps(Scene& s, std::vector<rtf::RichTextModel>& models)
{
    SearchSteps steps;
    for (int n = 1; n <= content::ChapterCount; ++n) {
        Clock::time_point t = Clock::now();
        s.scratch.ExtractChapter(n);
        steps.extract += msSince(t);
        t = Clock::now();
        models[size_t(n - 1)].loadFromFile(s.chapterFile);
        steps.load += msSince(t);
        t = Clock::now();
        QByteArray bytes;
        {
            QFile f(s.chapterFile);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        steps.file += msSince(t);
        t = Clock::now();
        g_sink = g_sink + qsizetype(rtf::readDocument(bytes).text().size());
        steps.read += msSince(t);
    }
    return steps;
}

void findAll(const std::vector<rtf::RichTextModel>& models, const QString& text)
{
    for (const rtf::RichTextModel& m : models) {
        int length = 0;
        int p = m.findText(text, 0, m.textLength(), &length);
        while (p >= 0) {
            g_sink = g_sink + p;
            p = m.findText(text, p + length, m.textLength() - p - length, &length);
        }
    }
}

// Where search_all goes: the ten extractions, the ten loads of the chapter file (file read and
// RTF reading), the finding, against the floor's steps.
void detailSearch(Scene& s)
{
    std::vector<double> sExtract, sLoad, sRead, sFileOnly, sFind, sFloorInflate, sFloorWrite, sFloorPieces;
    std::vector<rtf::RichTextModel> models(static_cast<size_t>(content::ChapterCount));
    for (int i = 0; i < 30; ++i) {
        const SearchSteps steps = timeSearchSteps(s, models);
        sExtract.push_back(steps.extract);
        sLoad.push_back(steps.load);
        sFileOnly.push_back(steps.file);
        sRead.push_back(steps.read);
        Clock::time_point t = Clock::now();
        findAll(models, s.searchText);
        sFind.push_back(msSince(t));
        t = Clock::now();
        for (size_t k = 0; k < s.chapters.streams.size(); ++k)
            inflateInto(s.chapters.streams[k], s.inflated[k]);
        sFloorInflate.push_back(msSince(t));
        t = Clock::now();
        for (size_t k = 0; k < s.chapters.streams.size(); ++k)
            writeFile(s.chapterFileName, s.inflated[k]);
        sFloorWrite.push_back(msSince(t));
        t = Clock::now();
        for (size_t k = 0; k < s.chapters.streams.size(); ++k)
            writeFile(s.chapterFileName, s.inflated[k], 4096);
        sFloorPieces.push_back(msSince(t));
    }
    std::printf("  search by steps, ten chapters: ExtractChapter %.3f, LoadFromFile %.3f "
                "(of which a plain readAll of the file %.3f and RTF reading %.3f), finding %.3f ms\n",
                median(sExtract), median(sLoad), median(sFileOnly), median(sRead), median(sFind));
    std::printf("  floor by steps, ten chapters: inflate %.3f, open/write/close %.3f ms "
                "(%.3f in writes of 4096 bytes, as the extraction must)\n",
                median(sFloorInflate), median(sFloorWrite), median(sFloorPieces));
}

// The whole search run back to back: through the hidden view, through the widget-free model,
// and with the reading memo emptied before each run (a session's first search).
void detailSearchBackToBack(Scene& s, double extractMs)
{
    rtf::RichTextModel bare;
    search::ModelSearchView modelView(bare);
    std::vector<double> viaView, viaModel, cold;
    for (int i = 0; i < 30; ++i) {
        Clock::time_point t = Clock::now();
        g_sink = g_sink + search::SearchAllChapters(s.searchText, s.hiddenView, s.scratch, s.sink).hits;
        viaView.push_back(msSince(t));
        t = Clock::now();
        g_sink = g_sink + search::SearchAllChapters(s.searchText, modelView, s.scratch, s.sink).hits;
        viaModel.push_back(msSince(t));
        rtf::RichTextModel::clearReadMemo();
        t = Clock::now();
        g_sink = g_sink + search::SearchAllChapters(s.searchText, s.hiddenView, s.scratch, s.sink).hits;
        cold.push_back(msSince(t));
    }
    std::printf("  search back to back: %.3f through the hidden view, %.3f through the model, "
                "%.3f with nothing remembered from earlier reads (%.2fx floor_extract)\n",
                median(viaView), median(viaModel), median(cold), median(cold) / extractMs);
}

// What opening a stored page no longer spends: the page passes over its bytes, against the
// markup the build prepared with them, as the viewer takes it.
void detailPageMarkup()
{
    constexpr int Samples = 15;
    for (int k = 1; k <= PageCount; ++k) {
        const QByteArray bytes = content::OpenStoredItem(content::TypePage, content::pageItemName(k)).bytes();
        std::vector<double> passes;
        std::vector<double> prepared;
        for (int i = 0; i < Samples; ++i) {
            Clock::time_point t = Clock::now();
            g_sink = g_sink + pages::pageMarkup(bytes).size();
            passes.push_back(msSince(t));
            t = Clock::now();
            g_sink = g_sink + pages::viewMarkup(bytes).html.size();
            prepared.push_back(msSince(t));
        }
        std::printf("  page %d markup: the passes %.2f ms, prepared at build time %.2f ms\n", k,
                    median(passes), median(prepared));
    }
}

void printDetail(Scene& s, const std::vector<Figure>& figures, int viewportWidth)
{
    detailOpenChapter(s);
    detailPageMarkup();
    detailSearch(s);
    detailSearchBackToBack(s, medianOf(figures, "floor_extract"));
    std::printf("  rounds: %zu samples of each figure (x%d for the first three and search_all)\n",
                figures.back().samples.size(), figures.front().perRound);
    std::printf("  search text hits: %d; hit opened at %d, length %d\n", s.searchHits, s.hit.start,
                s.hit.length);
    std::printf("  reader viewport width: %d px; layout_ch10 width: %d px\n", viewportWidth, ReaderWidth);
    qsizetype total = 0;
    for (const QByteArray& d : s.chapters.documents)
        total += d.size();
    std::printf("  chapter documents: %lld bytes in all\n", static_cast<long long>(total));
}

// ---------------------------------------------------------------------------------------------
// Start-up: the program and the reference alternately, each killed after its first paint.

void measureStartup(const Options& options)
{
    const bool haveProgram = runnable(options.program);
    const bool haveReference = runnable(options.reference);
    if (!haveProgram || !haveReference) {
        std::fprintf(stderr, "qunut-bench: startup_paint skipped: %s not found\n",
                     haveProgram ? "startup_reference" : "the program qunut");
        return;
    }
    qputenv("QUNUT_TRACE_FIRST_PAINT", "1");
    constexpr int StartupTimeoutMs = 10000;
    constexpr double StartupBudgetMs = 7000;
    constexpr int StartupWarmup = 2;
    constexpr int StartupMaxRuns = 40;
    std::vector<double> programMs, referenceMs, programMark, referenceMark;
    const Clock::time_point startupStart = Clock::now();
    for (int i = 0; i < StartupMaxRuns; ++i) {
        // Alternate which goes first, so neither always runs in the other's wake.
        const bool programFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isProgram = (k == 0) == programFirst;
            const QString& program = isProgram ? options.program : options.reference;
            const ChildRun run = runChild(program, "first-paint ", StartupTimeoutMs);
            if (!run.ok)
                fail("no first-paint mark from " + program.toStdString());
            if (i < StartupWarmup)
                continue;
            (isProgram ? programMs : referenceMs).push_back(run.wallMs);
            (isProgram ? programMark : referenceMark).push_back(run.markMs);
        }
        if (i >= StartupWarmup + 8 && msSince(startupStart) > StartupBudgetMs)
            break;
    }
    qunsetenv("QUNUT_TRACE_FIRST_PAINT");
    const double ref = median(referenceMs);
    printFigure("startup_reference", ref);
    printFigure("startup_paint", median(programMs), "startup_reference", ref);
    if (options.detail)
        std::printf("  start-up runs: %zu each; marks as the programs read them: %.1f ms "
                    "(program), %.1f ms (reference)\n",
                    programMs.size(), median(programMark), median(referenceMark));
}

} // namespace

int main(int argc, char** argv)
{
    const Clock::time_point benchStart = Clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const Options options = parseOptions(args);

    // A runtime folder of its own for this run and every program it starts: the book it starts
    // again and again must not hand over to a book the user is running, and nothing here shares
    // a scratch file with one. It lies inside the user's own where there is one, so the files
    // are written to the same file system as the program's.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QTemporaryDir runtime(base + QStringLiteral("/qunut-bench-run-XXXXXX"));
    if (!runtime.isValid())
        fail("cannot create a runtime folder");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    const SessionPeaks peaks = measureSessionPeaks(options);

    QApplication app(argc, argv);

    // The program registers its embedded faces before any chapter is shown; so does this.
    content::registerEmbeddedFonts();

    // A private scratch folder inside the private runtime folder, as the program keeps its own.
    QTemporaryDir tmp(runtime.path() + QStringLiteral("/qunut-bench-XXXXXX"));
    if (!tmp.isValid())
        fail("cannot create a scratch folder under " + runtime.path().toStdString());
    const content::ScratchFolder scratch(tmp.path());
    const content::ScratchFolder keptScratch(tmp.path());
    for (int n = 1; n <= content::ChapterCount; ++n)
        (void)rtf::RichTextModel::readRemembered(keptScratch.keepChapter(n));
    const QString chapterFile = scratch.chapterFilePath();
    const QByteArray chapterFileName = QFile::encodeName(chapterFile);

    const Chapters chapters = loadChapters();
    std::vector<QByteArray> inflated;
    for (const QByteArray& d : chapters.documents)
        inflated.emplace_back(d.size(), '\0');

    // Chapter 10 as the reader holds it, and a text position near its end to open.
    const rtf::RichDocument chapter10 = rtf::readDocument(chapters.documents[Chapter10 - 1]);

    // The reader's view inside a shown window of the reader's size, at the reader's place.
    QWidget readerWindow;
    readerWindow.resize(800, 600);
    auto* reader = new RichTextView(&readerWindow);
    reader->setGeometry(45, 243, ReaderWidth, 308);
    reader->setLayoutDirection(Qt::RightToLeft);
    readerWindow.show();
    QCoreApplication::processEvents();

    // The hidden view of the search window: never shown, so it never lays anything out.
    QWidget searchWindow;
    auto* hidden = new RichTextView(&searchWindow);
    hidden->setVisible(false);
    search::HiddenViewSearch hiddenView(*hidden);
    search::SearchSink sink;
    QStringList lines;
    sink.clearList = [&lines] { lines.clear(); };
    sink.addLine = [&lines](const QString& line) { lines.append(line); };

    // A word of every chapter with far fewer than 1000 hits in all: "الدعاء".
    const QString searchText = QStringLiteral("\u0627\u0644\u062F\u0639\u0627\u0621");
    const search::SearchSummary check = search::SearchAllChapters(searchText, hiddenView, scratch, sink);
    if (check.hits == 0 || check.truncated)
        fail("the search text should have between 1 and 1000 hits");
    const Hit hit = lastHitIn(Chapter10, check.hits);
    if (hit.start < 0)
        fail("the search text has no hit in chapter 10");

    reader->setRichDocument(chapter10);
    QCoreApplication::processEvents();
    Scene scene {.scratch = scratch,
                 .keptScratch = keptScratch,
                 .chapterFile = chapterFile,
                 .chapterFileName = chapterFileName,
                 .chapters = chapters,
                 .inflated = inflated,
                 .readerWindow = readerWindow,
                 .reader = *reader,
                 .hiddenView = hiddenView,
                 .sink = sink,
                 .searchText = searchText,
                 .searchHits = check.hits,
                 .hit = hit,
                 .giantChapter = "{\\rtf1\\fs3276 " + QByteArray("a ").repeated(4000) + '}',
                 .viewFont = reader->document()->defaultFont(),
                 .viewOption = reader->document()->defaultTextOption()};
    const int viewportWidth = reader->viewport()->width();
    LayoutDocument layout(chapter10, scene);
    layout.document().setTextWidth(ReaderWidth);
    finishLayout(layout.document());
    if (!fullyLaidOut(layout.document()))
        fail("documentSize() left blocks without a layout");

    std::vector<Figure> figures = makeFigures(scene, layout);
    PageScene pages(scratch);
    pages.addFigures(figures);
    ReadingScene reading(chapter10, [&pages] { pages.settle(); });
    reading.addFigures(figures);
    runRounds(figures, options);
    readerWindow.show();

    if (!options.only.isEmpty()) {
        for (const Figure& f : figures)
            if (options.only.split(u',').contains(QLatin1String(f.name)))
                printFigure(f.name, median(f.samples));
        if (options.only.split(u',').contains(QStringLiteral("large_chapter")))
            printLargeChapterFigures(*reader, chapter10);
        return 0;
    }
    printFigures(figures);
    printHostileFigures(*reader, chapter10);
    printLargeChapterFigures(*reader, chapter10);
    if (options.detail)
        printDetail(scene, figures, viewportWidth);

    measureStartup(options);
    printSessionPeaks(peaks, options);

    if (options.detail)
        std::printf("  whole run: %.1f s\n", msSince(benchStart) / 1000.0);
    return 0;
}
