#pragma once

#include "toolkit/Click.h"
#include "toolkit/jpeg/JpegDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <future>
#include <vector>

namespace qunut {

// The picture control: paints its image at the top left at natural size, and takes the image's
// size whenever one is set or loaded.
class Picture : public QWidget {
    Q_OBJECT

public:
    explicit Picture(QWidget* parent);
    ~Picture() override;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    void SetPicture(const QImage& image);
    // Checks the whole JPEG as decodeJpeg does (same errors) and keeps it; every paint decodes
    // just the part it covers. keepDecoded: the decoded image is held until the first paint
    // too, for a picture shown at once (a second decode would delay its first paint).
    void loadJpeg(const QByteArray& bytes, const QString& name, bool keepDecoded = false);
    const QImage& image() const;

    // For a window shown after work of its own (the page viewer reads and sets its page first):
    // decodes, on a thread of its own meanwhile, what its next paint will show of the JPEG, all
    // but what opaque widgets above it cover (where a scroll bar may show counts as uncovered).
    // That paint takes the pixels; the repaints of the next moments take them too, then they
    // go, as they do on hiding and with a new picture.
    void decodeAhead();
    // Whether pixels decoded ahead wait for the next paint.
    bool hasDecodedAhead() const { return ahead_.valid(); }

    // Scales the image to the control, for a control resized after its image was set.
    void SetStretch(bool on);

    // Same rule as a hotspot's click: press and release both on the picture.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A part of the picture decoded ahead, at its place in the picture.
    struct Part {
        QRect area;
        QImage pixels;
    };
    void dropDecodedAhead();

    std::future<std::vector<Part>> ahead_;
    std::vector<Part> lingering_; // taken from ahead_ by its paint, kept for the repaints after
    mutable QImage image_;
    QByteArray jpeg_; // the source of image_ when it came from loadJpeg
    QString name_;
    QSize natural_;
    bool stretch_ = false;
    ClickRule click_;
};

} // namespace qunut
