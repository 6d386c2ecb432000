// The least a Qt program can do to put the splash on the screen: one frameless 550 x 315
// window with the splash picture, decoded with libjpeg as the program decodes it, and the
// program's first-paint mark. The start-up benchmark compares the program against this.

#include "shell/FirstPaint.h"
#include "toolkit/Picture.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(550, 315);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);

    QFile stored(QStringLiteral(":/SPLASHF"));
    if (!stored.open(QIODevice::ReadOnly))
        return 1;
    auto* picture = new qunut::Picture(&window);
    picture->move(0, 0);
    picture->loadJpeg(stored.readAll(), QStringLiteral("splashf"), true);

    qunut::shell::watchFirstPaint(picture);
    window.show();
    return app.exec();
}
