// Pictures of every window for the README, made offscreen from the program's own windows.
// Runs only when QUNUT_SCREENSHOTS names the folder to write them into. The committed copies are
// reduced to 256 colours afterwards: convert f.png -dither None -colors 256 PNG8:f.png

#include "RunHarness.h"

#include "pages/html.h"
#include "reader/book.h"
#include "toolkit/ListBox.h"
#include "search/search.h"

#include "pages/HtmlView.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextFrame>
#include <QTextTable>

using namespace harness;

class TestScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windows();

private:
    void save(QWidget* window, const QString& name);

    ScratchEnvironment scratch_;
    QString folder_;
};

void TestScreenshots::initTestCase()
{
    folder_ = qEnvironmentVariable("QUNUT_SCREENSHOTS");
    if (folder_.isEmpty())
        QSKIP("set QUNUT_SCREENSHOTS to the folder the pictures go into");
    QVERIFY(QDir().mkpath(folder_));
}

void TestScreenshots::save(QWidget* window, const QString& name)
{
    QTRY_VERIFY(window->isVisible());
    QTest::qWait(100);
    const QImage image = window->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY2(image.save(QDir(folder_).filePath(name + QStringLiteral(".png")), "PNG", 0), qPrintable(name));
}

void TestScreenshots::windows()
{
    QStringList errors;
    const qunut::ErrorReporter previous = qunut::setErrorReporter([&](const QString& text) { errors << text; });
    qunut::shell::StartProgram();
    qunut::shell::RegisterFonts();

    splashf->Show();
    // The pictures are taken outside the run: the menu must not open by itself meanwhile.
    splashf->Timer1->SetEnabled(false);
    save(splashf, QStringLiteral("splashf"));
    mainf->Show();
    save(mainf, QStringLiteral("mainf"));

    bookf->Show();
    bookf->ListBox1->SetItemIndex(0);
    bookf->ListBox1Click();
    save(bookf, QStringLiteral("bookf"));
    bookf->Hide();

    searchf->Edit1->setText(QStringLiteral("الدعاء"));
    searchf->SearchAllChapters();
    searchf->Show();
    save(searchf, QStringLiteral("searchf"));
    searchf->Hide();

    for (int k = 1; k <= 3; ++k) {
        QTimer::singleShot(0, this, [this, k] {
            save(htmlf, QStringLiteral("htmlf-%1").arg(k));
            // And the page's first table, which reads from the right.
            QTextDocument* doc = htmlf->WebBrowser1->document();
            for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
                if (qobject_cast<QTextTable*>(frame)) {
                    const QRectF box = doc->documentLayout()->frameBoundingRect(frame);
                    htmlf->WebBrowser1->verticalScrollBar()->setValue(int(box.top()) - 40);
                    save(htmlf, QStringLiteral("htmlf-%1-table").arg(k));
                    break;
                }
            }
            htmlf->Close();
        });
        OpenPage(k);
    }

    qunut::shell::EndProgram();
    qunut::setErrorReporter(previous);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
