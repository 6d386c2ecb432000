#include "shell/Program.h"

#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "content/StoredItem.h"
#include "content/fonts/EmbeddedFonts.h"
#include "core/Memory.h"
#include "pages/HtmlView.h"
#include "pages/html.h"
#include "reader/DocumentBuilder.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "reader/rtf/RichTextModel.h"
#include "search/search.h"
#include "shell/FirstPaint.h"
#include "shell/main.h"
#include "shell/splash.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Picture.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace qunut::shell {
namespace {

// The pages name the publisher's Windows face; the embedded naskh stands in for it.
constexpr auto PageFace = "Simplified Arabic";
constexpr auto EmbeddedFace = "Noto Naskh Arabic";

// How long start-up waits for the splash's first paint before it builds the other windows
// anyway (a display that never exposes it must not hold the program).
constexpr int SplashPaintWaitMs = 500;

// Shows the splash and lets it paint. Only the window system's own events are handled
// meanwhile: a click or key waits in the queue until the windows it may open exist.
void showSplashAndPaint()
{
    struct Wait {
        bool painted = false;
        QPointer<QEventLoop> loop;
    };
    auto wait = std::make_shared<Wait>();
    watchFirstPaint(splashf->Image1, [wait] {
        wait->painted = true;
        if (wait->loop)
            wait->loop->quit();
    });
    splashf->Show();
    if (!wait->painted) {
        QEventLoop loop;
        wait->loop = &loop;
        QTimer::singleShot(SplashPaintWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Hands the painted picture to the display before the long part of start-up.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The pages, a page per turn of the event loop from page k on: the sizes each gives measured
// for their exact widths, as its opening would (see HtmlView::prepareExactSizes); nothing of it
// is kept.
void preparePages(int k)
{
    if (k > content::PageCount)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [k] {
        if (!htmlf)
            return;
        try {
            const content::StoredItem page =
                content::OpenStoredItem(content::TypePage, content::pageItemName(k));
            htmlf->WebBrowser1->prepareExactSizes(page.bytes());
        } catch (const std::exception&) {
            // The page measures its sizes when it is opened, and says then what is wrong with it.
            return;
        }
        // The parse's node tree is gone again.
        returnFreedMemory();
        preparePages(k + 1);
    });
}

// The chapters, a chapter per turn of the event loop from chapter n on, while the splash shows
// rather than on the first chapter's click or the first search: each inflated and read once,
// both kept for the extractions and loads to come (the search reads all ten), and its faces and
// sizes measured for their exact widths (see prepareCharFormats).
void prepareChapters(int n)
{
    if (n > content::ChapterCount) {
        // And the reader's text as its first showing finds it, empty in the chapters' face.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (bookf)
                bookf->RichEdit1->renderAhead();
        });
        preparePages(1);
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [n] {
        try {
            const QByteArray document = content::keepProgramChapter(n);
            prepareCharFormats(*rtf::RichTextModel::readRemembered(document));
        } catch (const std::exception&) {
            // Nothing is lost: the chapter measures its formats when it is opened, and says
            // then what is wrong with it.
            return;
        }
        prepareChapters(n + 1);
    });
}

// Each window shown keeps an image of its size for its picture (its backing store). A window
// that a later one covers whole shows none of it: the image is cut down, and Qt makes it whole
// again and repaints when the window is exposed. A covered window that repaints (a modal run
// disables it) is cut again afterwards.
class CoveredWindows : public QObject {
public:
    explicit CoveredWindows(QObject* parent) : QObject(parent)
    {
        // Once a while after the last paint, so that cutting and growing the images back never
        // stands between a click and the window it opens.
        idle_.setSingleShot(true);
        idle_.setInterval(250);
        connect(&idle_, &QTimer::timeout, this, &CoveredWindows::release);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (const auto* form = qobject_cast<Form*>(object))
                shownAt_.insert(form, ++shows_);
            idle_.start();
            break;
        case QEvent::Hide:
            if (const auto* form = qobject_cast<Form*>(object))
                shownAt_.remove(form);
            break;
        case QEvent::Paint: idle_.start(); break;
        default: break;
        }
        return false;
    }

private:
    void release()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<Form*>(window);
            QBackingStore* store = form && form->isVisible() ? form->backingStore() : nullptr;
            if (store && store->size().width() > 1 && covered(*form))
                store->resize(QSize(1, 1));
        }
    }

    // Only windows that exist are looked at: the table may name one that is gone.
    bool covered(const Form& form) const
    {
        const quint64 shown = shownAt_.value(&form);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const auto* over = qobject_cast<const Form*>(window);
            if (!over || over == &form || !over->isVisible() || shownAt_.value(over) < shown)
                continue;
            // A window kept on top stays above one that is not, whenever that was shown.
            if (form.GetFormStyle() == fsStayOnTop && over->GetFormStyle() != fsStayOnTop)
                continue;
            if (over->frameGeometry().contains(form.frameGeometry()))
                return true;
        }
        return false;
    }

    QTimer idle_;
    QHash<const Form*, quint64> shownAt_;
    quint64 shows_ = 0;
};

} // namespace

void registerFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    content::registerEmbeddedFonts();
    QFont::insertSubstitution(QLatin1String(PageFace), QLatin1String(EmbeddedFace));
}

void startProgram()
{
    Application::Initialize();
    static QPointer<CoveredWindows> covered;
    if (!covered) {
        covered = new CoveredWindows(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(covered);
    }
    Application::SetIcon(content::applicationIcon());
    Application::CreateForm(splashf);
    showSplashAndPaint();
    if (Application::Terminated())
        return;
    // Before any text view or edit box looks up a font.
    registerFonts();
    Application::CreateForm(mainf);
    Application::CreateForm(bookf);
    Application::CreateForm(searchf);
    Application::CreateForm(htmlf);
    prepareChapters(1);
}

void runProgram()
{
    Application::Run();
}

void endProgram()
{
    Application::finalize();
}

bool exitBegun()
{
    return Application::Terminated() || (splashf && splashf->ExitArmed);
}

} // namespace qunut::shell
