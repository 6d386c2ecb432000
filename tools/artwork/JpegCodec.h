#pragma once

#include <QByteArray>
#include <QImage>

namespace qunut::artwork {

// Baseline JFIF 1.02 at 72 dpi, YCbCr with every component sampled 1x1, an Adobe segment
// (transform 1) and a restart marker after every row of MCUs. Throws std::runtime_error.
QByteArray encodeJpeg(const QImage& image, int quality = 90);

} // namespace qunut::artwork
