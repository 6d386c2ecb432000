// desktop_reference: what bare Qt does for the book's display work, for qunut-bench-desktop.
// The same five windows at the same sizes, each with its picture (read with Qt's own JPEG
// reader), the same controls where the book has them, and the same answers to the same clicks
// and keys; the chapters come as HTML of the document the reader builds, the pages as the
// stored Word HTML, both from the folder named on the command line:
//   desktop_reference FOLDER
// FOLDER holds splashf.jpg ... htmlf.jpg, the embedded fonts (*.ttf), chapterN.html and
// chapterN.txt (its plain text), hits.txt (what the book's search finds for the text typed:
// chapter, start and length in the chapter's document, one hit a line), pageK.htm and
// titles.txt (the reader's titles, then the search's, one a line).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace {

QString folder;

QByteArray readAll(const QString& name)
{
    QFile file(folder + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A frameless window of its picture's size that runs an action for a click inside a rect.
class Window : public QWidget {
public:
    Window(const char* role, const QSize& size) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        setWindowRole(QLatin1String(role));
        setFixedSize(size);
        // Centred, as the book places its windows.
        move(QGuiApplication::primaryScreen()->geometry().center()
             - QPoint(size.width() / 2, size.height() / 2));
        setAttribute(Qt::WA_OpaquePaintEvent);
        QImageReader reader(folder + QLatin1Char('/') + QLatin1String(role) + QStringLiteral(".jpg"));
        picture_ = reader.read();
    }

    void onClick(const QRect& rect, std::function<void()> action)
    {
        clicks_.push_back({rect, std::move(action)});
    }
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.drawImage(event->rect(), picture_, event->rect());
        if (painted)
            std::exchange(painted, nullptr)();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        for (const auto& [rect, action] : clicks_) {
            if (rect.contains(event->position().toPoint())) {
                action();
                return;
            }
        }
    }

private:
    QImage picture_;
    std::vector<std::pair<QRect, std::function<void()>>> clicks_;
};

QListWidget* makeList(QWidget* parent, const QRect& geometry)
{
    auto* list = new QListWidget(parent);
    list->setGeometry(geometry);
    list->setLayoutDirection(Qt::RightToLeft);
    list->setUniformItemSizes(true);
    return list;
}

void addLine(QListWidget* list, const QString& text)
{
    auto* item = new QListWidgetItem(text, list);
    item->setSizeHint(QSize(0, 13));
}

struct Book {
    Window* splash = nullptr;
    Window* menu = nullptr;
    Window* reader = nullptr;
    QListWidget* chapterList = nullptr;
    QTextEdit* text = nullptr;
    Window* search = nullptr;
    QLineEdit* searchBox = nullptr;
    QListWidget* results = nullptr;
    Window* viewer = nullptr;
    QTextBrowser* page = nullptr;
    QStringList readerTitles;
    QStringList searchTitles;
    struct Hit {
        int chapter;
        int start;
        int length;
    };
    std::vector<Hit> hits;
    bool exitArmed = false;
};

Book book;

void openChapter(int n, int selStart = -1, int selLength = 0)
{
    book.text->setHtml(QString::fromUtf8(readAll(QStringLiteral("chapter%1.html").arg(n))));
    QTextCursor cursor(book.text->document());
    if (selStart >= 0) {
        cursor.setPosition(selStart);
        cursor.setPosition(selStart + selLength, QTextCursor::KeepAnchor);
    }
    book.text->setTextCursor(cursor);
    book.text->ensureCursorVisible();
}

void runSearch()
{
    const QString what = book.searchBox->text();
    book.results->clear();
    book.hits.clear();
    if (what.isEmpty())
        return;
    // Bare Qt's finding: QString::indexOf over the chapters' texts. The lines listed are the
    // book's own hits, which its rule (past harakat and tatweel) finds more of.
    qsizetype found = 0;
    for (int n = 1; n <= 10; ++n) {
        const QString text = QString::fromUtf8(readAll(QStringLiteral("chapter%1.txt").arg(n)));
        for (qsizetype at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + what.size()))
            ++found;
    }
    book.results->setToolTip(QString::number(found));
    for (const QByteArray& line : readAll(QStringLiteral("hits.txt")).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        const int n = fields[0].toInt();
        book.hits.push_back({n, fields[1].toInt(), fields[2].toInt()});
        addLine(book.results, what + QString(21, u' ') + book.searchTitles.value(n - 1));
    }
}

void openPage(int k)
{
    QStringDecoder decode("windows-1256");
    book.page->setHtml(decode(readAll(QStringLiteral("page%1.htm").arg(k))));
    book.viewer->show();
}

class SearchKeys : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                runSearch();
        }
        return false;
    }
};

void buildWindows()
{
    const QStringList titles = QString::fromUtf8(readAll(QStringLiteral("titles.txt"))).split(u'\n');
    book.readerTitles = titles.mid(0, 10);
    book.searchTitles = titles.mid(10, 10);

    book.menu = new Window("mainf", QSize(640, 480));
    book.reader = new Window("bookf", QSize(792, 600));
    book.search = new Window("searchf", QSize(640, 251));
    book.viewer = new Window("htmlf", QSize(792, 566));

    book.menu->onClick(QRect(496, 56, 129, 49), [] { book.reader->show(); });
    book.menu->onClick(QRect(496, 136, 129, 49), [] { book.search->show(); });
    book.menu->onClick(QRect(496, 216, 129, 49), [] { openPage(1); });
    book.menu->onClick(QRect(496, 296, 129, 49), [] { openPage(2); });
    book.menu->onClick(QRect(496, 376, 129, 49), [] { openPage(3); });
    book.menu->onClick(QRect(604, 5, 33, 25), [] {
        book.menu->hide();
        book.splash->show();
        book.exitArmed = true;
        QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
    });

    book.chapterList = makeList(book.reader, QRect(44, 57, 713, 112));
    for (const QString& title : book.readerTitles)
        addLine(book.chapterList, title);
    // A click on a line or a key that moves the selection, as the book's list.
    QObject::connect(book.chapterList, &QListWidget::itemSelectionChanged, [] {
        if (book.chapterList->currentRow() >= 0)
            openChapter(book.chapterList->currentRow() + 1);
    });
    book.text = new QTextEdit(book.reader);
    book.text->setGeometry(45, 243, 711, 308);
    book.text->setLayoutDirection(Qt::RightToLeft);
    book.text->setReadOnly(true);
    auto* find = new QLineEdit(book.reader);
    find->setGeometry(569, 194, 141, 25);
    book.reader->onClick(QRect(761, 4, 33, 28), [] { book.reader->hide(); });

    book.searchBox = new QLineEdit(book.search);
    book.searchBox->setGeometry(220, 30, 127, 21);
    book.searchBox->setLayoutDirection(Qt::RightToLeft);
    book.searchBox->installEventFilter(new SearchKeys);
    book.results = makeList(book.search, QRect(20, 74, 601, 142));
    QObject::connect(book.results, &QListWidget::itemDoubleClicked, [] {
        const int k = book.results->currentRow();
        if (k < 0 || k >= int(book.hits.size()))
            return;
        const Book::Hit& hit = book.hits[size_t(k)];
        book.chapterList->blockSignals(true);
        book.chapterList->setCurrentRow(hit.chapter - 1);
        book.chapterList->blockSignals(false);
        openChapter(hit.chapter, hit.start, hit.length);
        book.reader->show();
        book.text->setFocus();
    });
    book.search->onClick(QRect(610, 7, 25, 20), [] { book.search->hide(); });

    book.page = new QTextBrowser(book.viewer);
    book.page->setGeometry(47, 66, 706, 481);
    book.page->setLayoutDirection(Qt::RightToLeft);
    book.viewer->onClick(QRect(761, 4, 33, 29), [] { book.viewer->hide(); });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    folder = QString::fromLocal8Bit(argv[1]);

    book.splash = new Window("splashf", QSize(552, 316));
    book.splash->onClick(book.splash->rect(), [] {
        if (book.exitArmed)
            QCoreApplication::quit();
        else
            book.menu->show();
    });
    // The rest once the splash is on the screen, as the book does.
    book.splash->painted = [] {
        QTimer::singleShot(0, [] {
            for (const QString& face : QDir(folder).entryList({QStringLiteral("*.ttf")}))
                QFontDatabase::addApplicationFont(folder + QLatin1Char('/') + face);
            buildWindows();
        });
    };
    book.splash->show();
    return app.exec();
}
