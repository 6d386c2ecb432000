// What the default printer offers a high-resolution job, as the print test needs it to place the
// reader's page rectangle on the paper: "<dpi> <printable left> <printable top>" in device pixels,
// or "none" when there is no default printer.

#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        std::puts("none");
        return 0;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    QPageLayout layout = printer.pageLayout();
    layout.setMargins(layout.minimumMargins());
    const QRect area = layout.paintRectPixels(printer.resolution());
    std::printf("%d %d %d\n", printer.resolution(), area.left(), area.top());
    return 0;
}
