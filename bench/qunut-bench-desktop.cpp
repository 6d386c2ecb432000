// qunut-bench-desktop: the book on the X server DISPLAY names, step by step as a user goes
// through it, against desktop_reference, bare Qt doing the same display work. Both get the
// same input through XTest; a step lasts from its input to the last change of the screen's
// picture (XDamage on the root window) before the picture has stayed still for a while. The
// two programs run alternately, a whole session each, round after round. Nothing here asserts
// a time. Run it on a desktop of its own (Xvfb and a window manager): it clicks and types.
//
//   qunut-bench-desktop [--rounds N] [--program PATH] [--reference PATH]

#include "bench/Median.h"
#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "content/StoredItem.h"
#include "content/fonts/EmbeddedFonts.h"
#include "reader/DocumentBuilder.h"
#include "reader/rtf/RtfReader.h"
#include "reader/rtf/TextFind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace qunut;

// The picture counts as settled once it has not changed for this long: below the caret's
// blink (500 ms) and a tooltip's delay (700 ms), above any pause inside a step.
constexpr int QuietMs = 300;
constexpr int StepTimeoutMs = 10000;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

using qunut::bench::median;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "qunut-bench-desktop: %s\n", what.c_str());
    std::exit(2);
}

// ---------------------------------------------------------------------------------------------
// What the reference shows: the book's own pictures, faces, chapters (as HTML of the document
// the reader builds) and pages.

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("cannot write " + path.toStdString());
}

// The text typed into the search box.
const QString SearchText = QStringLiteral("\u0627\u0644\u0644\u0647");

void prepareReferenceFolder(const QString& folder)
{
    // The hits the book finds, at most 1000, as positions in the reference's documents.
    QByteArray hits;
    int hitCount = 0;
    for (const content::PictureEntry& picture : content::pictures())
        writeFile(folder + QLatin1Char('/') + QString(picture.window) + QStringLiteral(".jpg"),
                  content::OpenStoredItem(content::TypePicture, QString(picture.window)).bytes());
    int face = 0;
    for (const content::FontEntry& font : content::fonts())
        writeFile(folder + QStringLiteral("/face%1.ttf").arg(++face),
                  content::OpenStoredItem(content::TypeFont, QString(font.storedName)).bytes());
    content::registerEmbeddedFonts();
    QStringList readerTitles;
    QStringList searchTitles;
    for (const content::ChapterEntry& chapter : content::chapters()) {
        const QByteArray rtf = content::inflateDocument(
            content::OpenStoredItem(content::TypeChapter, QString(chapter.storedName)).bytes());
        const rtf::RichDocument chapterDocument = rtf::readDocument(rtf);
        QTextDocument document;
        buildTextDocument(chapterDocument, document, 96);
        const QString& text = chapterDocument.text();
        const PositionMap positions(chapterDocument);
        for (rtf::Match m = rtf::findText(text, SearchText, 0, int(text.size()));
             m.start >= 0 && hitCount < 1000;
             m = rtf::findText(text, SearchText, m.start + m.length, int(text.size()))) {
            const int from = positions.toDocument(m.start);
            hits += QByteArray::number(chapter.number) + ' ' + QByteArray::number(from) + ' '
                    + QByteArray::number(positions.toDocument(m.start + m.length) - from) + '\n';
            ++hitCount;
        }
        writeFile(folder + QStringLiteral("/chapter%1.html").arg(chapter.number), document.toHtml().toUtf8());
        writeFile(folder + QStringLiteral("/chapter%1.txt").arg(chapter.number),
                  document.toPlainText().toUtf8());
        readerTitles << chapter.readerTitle.toString();
        searchTitles << chapter.searchTitle.toString();
    }
    writeFile(folder + QStringLiteral("/hits.txt"), hits);
    writeFile(folder + QStringLiteral("/titles.txt"), (readerTitles + searchTitles).join(u'\n').toUtf8());
    for (const content::PageEntry& page : content::pages())
        writeFile(folder + QStringLiteral("/page%1.htm").arg(page.number),
                  content::OpenStoredItem(content::TypePage, QString(page.storedName)).bytes());
}

// ---------------------------------------------------------------------------------------------
// The X server: windows by role, input, damage.

class Desktop {
public:
    Desktop()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            fail("cannot open the X display (set DISPLAY)");
        root_ = DefaultRootWindow(display_);
        int error = 0;
        int major = 0;
        int minor = 0;
        int event = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
            fail("the X server has no XTest");
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            fail("the X server has no DAMAGE");
        damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
        roleAtom_ = XInternAtom(display_, "WM_WINDOW_ROLE", False);
        mapText();
        XSync(display_, False);
    }

    ~Desktop()
    {
        // The keys borrowed for the book's letters are given back empty.
        for (const KeyCode code : borrowed_) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, code, 1, &none, 1);
        }
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The viewable window whose WM_WINDOW_ROLE is role, or 0.
    Window find(const char* role) { return findUnder(root_, role, 0); }

    Window waitFor(const char* role)
    {
        const Clock::time_point start = Clock::now();
        while (msBetween(start, Clock::now()) < StepTimeoutMs) {
            if (const Window w = find(role))
                return w;
            drain(20);
        }
        fail(std::string("no window ") + role + " came up");
    }

    void moveTo(Window w, int x, int y)
    {
        int rx = 0;
        int ry = 0;
        Window child = 0;
        XTranslateCoordinates(display_, w, root_, x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(display_, -1, rx, ry, CurrentTime);
        XFlush(display_);
    }

    void click(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        }
        XFlush(display_);
    }

    void key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0)
            fail("no key for a keysym");
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            key(KeySym(0x1000000 | c.unicode()));
            drain(30);
        }
    }

    // Reads what the server sent for up to ms; returns when the last damage came, if any did.
    Clock::time_point drain(int ms)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == damageEvent_ + XDamageNotify)
                    lastDamage_ = Clock::now();
            }
            const int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0)
                return lastDamage_;
            pollfd pfd {ConnectionNumber(display_), POLLIN, 0};
            ::poll(&pfd, 1, left);
        }
    }

    // Until the picture has not changed for QuietMs, whether or not it changes at all.
    void quiet()
    {
        lastDamage_ = Clock::now();
        while (msBetween(lastDamage_, Clock::now()) < QuietMs)
            drain(QuietMs / 6);
    }

    // From input at `from`: the last damage before the picture stayed still for QuietMs, and
    // (role given) the window with that role is up. Negative when nothing changed in time.
    double settle(Clock::time_point from, const char* role = nullptr)
    {
        lastDamage_ = Clock::time_point {};
        for (;;) {
            drain(QuietMs / 6);
            const Clock::time_point now = Clock::now();
            if (msBetween(from, now) > StepTimeoutMs)
                return -1;
            if (lastDamage_ < from || msBetween(lastDamage_, now) < QuietMs)
                continue;
            if (role && !find(role))
                continue;
            return msBetween(from, lastDamage_);
        }
    }

private:
    Window findUnder(Window parent, const char* role, int depth)
    {
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = count; i-- > 0 && !found;) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            if (hasRole(children[i], role))
                found = children[i];
            else if (depth < 2)
                found = findUnder(children[i], role, depth + 1);
        }
        if (children)
            XFree(children);
        return found;
    }

    bool hasRole(Window w, const char* role)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, roleAtom_, 0, 64, False, XA_STRING, &type, &format, &items,
                               &after, &data)
                != Success
            || !data)
            return false;
        const bool same = std::string(reinterpret_cast<char*>(data), items) == role;
        XFree(data);
        return same;
    }

    // The Arabic letters typed into the search box go on keys that carry nothing.
    void mapText()
    {
        int low = 0;
        int high = 0;
        XDisplayKeycodes(display_, &low, &high);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display_, KeyCode(low), high - low + 1, &perCode);
        const char16_t letters[] = {u'\u0627', u'\u0644', u'\u0647'};
        size_t next = 0;
        for (int code = high; code >= low && next < std::size(letters); --code) {
            bool empty = true;
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[(code - low) * perCode + k] == NoSymbol;
            if (!empty)
                continue;
            KeySym sym = 0x1000000 | letters[next++];
            XChangeKeyboardMapping(display_, code, 1, &sym, 1);
            borrowed_.push_back(KeyCode(code));
        }
        XFree(map);
        if (next < std::size(letters))
            fail("no free keys for the search text");
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    Damage damage_ = 0;
    Atom roleAtom_ = 0;
    Clock::time_point lastDamage_;
    std::vector<KeyCode> borrowed_;
};

// ---------------------------------------------------------------------------------------------
// One session: start, every step, exit.

const char* const StepNames[] = {"start",  "menu", "reader", "chapter_first", "chapter_10", "search_window",
                                 "search", "hit",  "page1",  "page2",         "page3",      "exit"};

struct Session {
    std::map<std::string, double> steps;
    double peakMiB = 0;
};

pid_t spawn(const QString& program, const QStringList& args, const QString& log)
{
    std::vector<QByteArray> bytes {QFile::encodeName(program)};
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray logName = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 2, logName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        fail("cannot start " + program.toStdString());
    return pid;
}

double peakOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The middle of a rect, in window coordinates.
struct Spot {
    int x;
    int y;
};
constexpr Spot middle(int x, int y, int w, int h)
{
    return {x + w / 2, y + h / 2};
}

class Run {
public:
    Run(Desktop& desktop, Session& session) : desktop_(desktop), session_(session) {}

    // The pointer goes to the spot first and the picture settles (a hover may repaint); the
    // step's time starts at the click.
    void clickStep(const char* name, const char* on, Spot spot, const char* shows, int times = 1)
    {
        const Window w = desktop_.waitFor(on);
        desktop_.moveTo(w, spot.x, spot.y);
        desktop_.quiet();
        const Clock::time_point t = Clock::now();
        desktop_.click(times);
        record(name, desktop_.settle(t, shows));
    }

    void keyStep(const char* name, KeySym sym)
    {
        const Clock::time_point t = Clock::now();
        desktop_.key(sym);
        record(name, desktop_.settle(t));
    }

    void record(const char* name, double ms)
    {
        if (ms < 0)
            fail(std::string("the step ") + name + " never settled");
        if (name)
            session_.steps[name] = ms;
        if (std::getenv("QUNUT_BENCH_TRACE"))
            std::fprintf(stderr, "%s: %.1f ms\n", name ? name : "(between steps)", ms);
    }

private:
    Desktop& desktop_;
    Session& session_;
};

Session runSession(Desktop& desktop, const QString& program, const QStringList& args, const QString& log)
{
    Session session;
    Run run(desktop, session);
    const Spot away {-20, -20};
    const Clock::time_point t = Clock::now();
    const pid_t pid = spawn(program, args, log);
    run.record("start", desktop.settle(t, "splashf"));

    run.clickStep("menu", "splashf", middle(0, 0, 552, 316), "mainf");
    run.clickStep("reader", "mainf", middle(496, 56, 129, 49), "bookf");
    run.clickStep("chapter_first", "bookf", {400, 57 + 6}, "bookf");
    run.keyStep("chapter_10", XK_End);
    run.clickStep(nullptr, "bookf", middle(761, 4, 33, 28), "mainf");

    run.clickStep("search_window", "mainf", middle(496, 136, 129, 49), "searchf");
    const Window search = desktop.waitFor("searchf");
    desktop.moveTo(search, middle(220, 30, 127, 21).x, middle(220, 30, 127, 21).y);
    desktop.click();
    desktop.quiet();
    desktop.type(SearchText);
    desktop.moveTo(search, away.x, away.y);
    desktop.quiet();
    run.keyStep("search", XK_Return);
    run.clickStep("hit", "searchf", {300, 74 + 6}, "bookf", 2);
    run.clickStep(nullptr, "bookf", middle(761, 4, 33, 28), "searchf");
    run.clickStep(nullptr, "searchf", middle(610, 7, 25, 20), "mainf");

    const Spot pages[] = {middle(496, 216, 129, 49), middle(496, 296, 129, 49), middle(496, 376, 129, 49)};
    const char* const pageSteps[] = {"page1", "page2", "page3"};
    for (size_t k = 0; k < std::size(pages); ++k) {
        run.clickStep(pageSteps[k], "mainf", pages[k], "htmlf");
        run.clickStep(nullptr, "htmlf", middle(761, 4, 33, 29), "mainf");
    }
    session.peakMiB = peakOf(pid);
    run.clickStep("exit", "mainf", middle(604, 5, 33, 25), "splashf");

    // It ends on its own a moment after the exit; a program that does not is stopped.
    const Clock::time_point end = Clock::now();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (msBetween(end, Clock::now()) > 5000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            fail(program.toStdString() + " did not end after the exit");
        }
        desktop.drain(20);
    }
    return session;
}

QString besideMe(const char* name)
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2) + QLatin1Char('/')
           + QLatin1String(name);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    QString program;
#ifdef QUNUT_BENCH_PROGRAM
    program = QStringLiteral(QUNUT_BENCH_PROGRAM);
#endif
    QString reference;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            fail("missing value after " + a + " (use --rounds N, --program PATH, --reference PATH)");
        if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--program")
            program = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--reference")
            reference = QString::fromLocal8Bit(argv[++i]);
        else
            fail("unknown argument " + a + " (use --rounds N, --program PATH, --reference PATH)");
    }
    if (reference.isEmpty())
        reference = besideMe("desktop_reference");

    // The folder of what the reference shows, written by this process on no display at all,
    // and a runtime folder of their own for both programs.
    int qtArgc = 3;
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platform, offscreen, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/qunut-bench-desktop-XXXXXX"));
    if (!work.isValid() || !QDir(work.path()).mkdir(QStringLiteral("reference"))
        || !QDir(work.path()).mkdir(QStringLiteral("run")))
        fail("cannot create a work folder");
    const QString referenceFolder = work.path() + QStringLiteral("/reference");
    prepareReferenceFolder(referenceFolder);
    const QString runtime = work.path() + QStringLiteral("/run");
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qunsetenv("QT_QPA_PLATFORM");

    Desktop desktop;
    std::vector<Session> programRuns;
    std::vector<Session> referenceRuns;
    // A first round warms the file cache and the font caches for both, and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        Session p = runSession(desktop, program, {}, work.path() + QStringLiteral("/program.log"));
        Session r =
            runSession(desktop, reference, {referenceFolder}, work.path() + QStringLiteral("/reference.log"));
        if (round == 0)
            continue;
        programRuns.push_back(std::move(p));
        referenceRuns.push_back(std::move(r));
    }

    for (const char* name : StepNames) {
        std::vector<double> p;
        std::vector<double> r;
        for (size_t i = 0; i < programRuns.size(); ++i) {
            p.push_back(programRuns[i].steps[name]);
            r.push_back(referenceRuns[i].steps[name]);
        }
        const double pm = median(p);
        const double rm = median(r);
        std::printf("step_%s: median %.1f ms, %.2fx reference\n", name, pm, rm > 0 ? pm / rm : 0.0);
        std::fflush(stdout);
    }
    std::vector<double> peaks;
    peaks.reserve(programRuns.size());
    for (const Session& s : programRuns)
        peaks.push_back(s.peakMiB);
    std::printf("peak_rss_x: %.1f MB\n", median(peaks));
    return 0;
}
