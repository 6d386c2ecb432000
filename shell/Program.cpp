#include "shell/Program.h"

#include "content/fonts/EmbeddedFonts.h"
#include "pages/html.h"
#include "reader/book.h"
#include "search/search.h"
#include "shell/FirstPaint.h"
#include "shell/main.h"
#include "shell/splash.h"
#include "toolkit/Application.h"
#include "toolkit/Picture.h"


#include <QCoreApplication>
#include <QFont>
#include <QTimer>

namespace qunut::shell {
namespace {

// The pages name the publisher's Windows face; the embedded naskh stands in for it.
constexpr auto PageFace = "Simplified Arabic";
constexpr auto EmbeddedFace = "Noto Naskh Arabic";

// If the splash never paints (no screen to show it on yet), the fonts still come in time.
constexpr int FontFallbackMs = 500;

} // namespace

void RegisterFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    content::registerEmbeddedFonts();
    QFont::insertSubstitution(QLatin1String(PageFace), QLatin1String(EmbeddedFace));
}

void StartProgram()
{
    Application::Initialize();
    Application::SetIcon(content::applicationIcon());
    Application::CreateForm(splashf);
    Application::CreateForm(mainf);
    Application::CreateForm(bookf);
    Application::CreateForm(searchf);
    Application::CreateForm(htmlf);
}

void RunProgram()
{
    if (splashf) {
        WatchFirstPaint(splashf->Image1, [] { QTimer::singleShot(0, qApp, &RegisterFonts); });
        QTimer::singleShot(FontFallbackMs, qApp, &RegisterFonts);
    }
    Application::Run();
}

void EndProgram()
{
    Application::Finalize();
}

} // namespace qunut::shell
