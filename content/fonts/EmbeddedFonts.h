#pragma once

#include <QIcon>
#include <QImage>
#include <QStringList>

namespace qunut::content {

// Registers the stored Noto Naskh Arabic faces with the application's font database and returns
// the families that were added (needs a QGuiApplication). Registering twice adds nothing new.
QStringList registerEmbeddedFonts();

// The stored MAINICON as the application's icon.
QIcon applicationIcon();

// The icon's image decoded from ICO bytes (one 24- or 32-bit image with its AND mask); null on
// anything else.
QImage decodeIcon(const QByteArray& ico);

} // namespace qunut::content
