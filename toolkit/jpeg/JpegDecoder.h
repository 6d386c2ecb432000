#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace qunut {

// The one JPEG decoder of the program and its tools, on libjpeg and Qt Gui. Corrupt-data
// warnings (a premature end, a bad Huffman code) count as errors: they would leave grey blocks.

// Decodes a whole JPEG. A damaged or unsupported one throws qunut::Error naming the item:
// "Picture <name> cannot be decoded: <libjpeg's reason>".
QImage decodeJpeg(const QByteArray& bytes, const QString& name);

// Checks the whole JPEG as decodeJpeg does (same errors) without holding its pixels; its size.
QSize checkJpeg(const QByteArray& bytes, const QString& name);

// Receives a band of decoded rows and the place of its top-left pixel in the picture. The band's
// pixels are valid only during the call.
using JpegBandPainter = std::function<void(const QImage& band, const QPoint& at)>;

// Decodes only the rows of area, cropped to its columns as far as libjpeg can (whole blocks and
// a margin, which the caller clips), and hands them to draw a band at a time, so the whole
// picture is never held. False when the JPEG fails on the way.
bool decodeJpegRows(const QByteArray& bytes, const QRect& area, const JpegBandPainter& draw);

} // namespace qunut
