#pragma once

#include <QByteArray>
#include <QImage>

namespace qunut::artwork {

// An .ico file holding one image: 24 bits per pixel without a colour table, plus its AND mask
// (a pixel whose alpha is below one half is transparent). For 48x48 the image part is
// 40 + 6912 + 384 = 7336 bytes and the file 6 + 16 + 7336 = 7358 bytes.
QByteArray encodeIco(const QImage& image);

// The size of the image part that encodeIco writes for a width x height image.
int icoImageBytes(int width, int height);

} // namespace qunut::artwork
