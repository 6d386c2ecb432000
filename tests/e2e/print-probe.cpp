// What the default printer offers the reader's print job, as the print test needs it to place the
// reader's page rectangle on the paper: "<printer dpi> <job dpi> <printable left> <printable top>",
// the printer's own high resolution, then the resolution the reader sets every job at and the
// printable area's corner in device pixels at that resolution; "none" when there is no default
// printer.

#include "reader/PrintJob.h"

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
    const int own = printer.resolution();
    printer.setResolution(qunut::PrintDpi);
    QPageLayout layout = printer.pageLayout();
    layout.setMargins(layout.minimumMargins());
    const QRect area = layout.paintRectPixels(printer.resolution());
    std::printf("%d %d %d %d\n", own, printer.resolution(), area.left(), area.top());
    return 0;
}
