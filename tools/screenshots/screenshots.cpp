// Pictures of every window for the README, made offscreen from the program's own windows:
//   qunut-screenshots FOLDER
// The `screenshots` build target runs it into docs/screenshots (see regenerate).

#include "pages/HtmlView.h"
#include "pages/html.h"
#include "reader/book.h"
#include "search/search.h"
#include "shell/Program.h"
#include "shell/main.h"
#include "shell/splash.h"
#include "toolkit/Guard.h"
#include "toolkit/ListBox.h"
#include "toolkit/Timer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <cstdio>

using namespace qunut;

namespace {

QStringList failures;

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void save(QWidget* window, const QDir& folder, const QString& name)
{
    const QDeadlineTimer deadline(5000);
    while (!window->isVisible() && !deadline.hasExpired())
        settle(20);
    if (!window->isVisible()) {
        failures << name + QStringLiteral(": the window did not show");
        return;
    }
    settle(100);
    const QImage image = window->grab().toImage();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path, "PNG", 0))
        failures << name + QStringLiteral(": cannot write ") + path;
}

void takeAll(const QDir& folder)
{
    shell::startProgram();
    shell::registerFonts();

    splashf->Show();
    // The pictures are taken outside the run: the menu must not open by itself meanwhile.
    splashf->Timer1->SetEnabled(false);
    save(splashf, folder, QStringLiteral("splashf"));
    mainf->Show();
    save(mainf, folder, QStringLiteral("mainf"));

    bookf->Show();
    bookf->ListBox1->SetItemIndex(0);
    bookf->ListBox1Click();
    save(bookf, folder, QStringLiteral("bookf"));
    bookf->Hide();

    searchf->Edit1->setText(QStringLiteral("الدعاء"));
    searchf->SearchAllChapters();
    searchf->Show();
    save(searchf, folder, QStringLiteral("searchf"));

    // A hit opened from the search: every other place of its chapter marked.
    searchf->ListBox1->SetItemIndex(0);
    searchf->ListBox1DblClick();
    save(bookf, folder, QStringLiteral("bookf-marks"));
    bookf->Hide();
    searchf->Hide();

    for (int k = 1; k <= 3; ++k) {
        // The viewer runs modally: its pictures are taken from inside that run.
        QTimer::singleShot(0, qApp, [&folder, k] {
            save(htmlf, folder, QStringLiteral("htmlf-%1").arg(k));
            // And the page's first table, which reads from the right.
            QTextDocument* doc = htmlf->WebBrowser1->document();
            for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
                if (qobject_cast<QTextTable*>(frame)) {
                    const QRectF box = doc->documentLayout()->frameBoundingRect(frame);
                    htmlf->WebBrowser1->verticalScrollBar()->setValue(int(box.top()) - 40);
                    save(htmlf, folder, QStringLiteral("htmlf-%1-table").arg(k));
                    break;
                }
            }
            htmlf->Close();
        });
        OpenPage(k);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qunut-screenshots FOLDER\n", stderr);
        return 2;
    }
    // The windows extract into a scratch folder of this run's own, never the user's.
    QTemporaryDir runtime;
    if (!runtime.isValid()
        || !QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        std::fputs("qunut-screenshots: no temporary folder\n", stderr);
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "qunut-screenshots: cannot create %s\n", argv[1]);
        return 1;
    }

    const ErrorReporter previous = setErrorReporter([](const QString& text) { failures << text; });
    takeAll(folder);
    shell::endProgram();
    setErrorReporter(previous);

    for (const QString& failure : failures)
        std::fprintf(stderr, "qunut-screenshots: %s\n", qPrintable(failure));
    return failures.isEmpty() ? 0 : 1;
}
