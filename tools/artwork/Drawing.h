#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace qunut::artwork {

// One palette for every picture: deep green ground, gold ornament, cream text.
struct Palette {
    QColor groundLight {0x14, 0x4D, 0x42};
    QColor ground {0x0C, 0x38, 0x30};
    QColor groundDark {0x06, 0x22, 0x1D};
    QColor pattern {0x2A, 0x6B, 0x5C};
    QColor gold {0xC9, 0xA5, 0x4C};
    QColor goldLight {0xF0, 0xD9, 0x8C};
    QColor goldDark {0x8A, 0x6A, 0x25};
    QColor cream {0xFF, 0xFF, 0xEC};
    QColor creamDim {0xE4, 0xDD, 0xBE};
    QColor well {0x02, 0x12, 0x0F};
    QColor shadow {0x00, 0x0C, 0x09};
};

const Palette& palette();

// The family registered from the Naskh files; empty until loadFonts succeeded.
QString& arabicFamily();
bool loadFonts(const QString& regularFile, const QString& boldFile, QString* error);

QFont arabicFont(qreal pixelSize, bool bold);

struct TextStyle {
    qreal pixelSize = 18;
    bool bold = false;
    QColor colour;
    Qt::Alignment align = Qt::AlignCenter;
    bool shadow = true;
    bool gilded = false; // gold gradient instead of a flat colour
};

// Right-to-left shaped text in box; shrinks the size until the text fits the box's width.
void drawArabic(QPainter& p, const QRectF& box, const QString& text, TextStyle style);

// The ground: a soft radial light over deep green with a faint eight-pointed-star lattice.
void paintGround(QPainter& p, const QRectF& area);

// The window's own edge: a gold line on the outermost pixels and a dark one inside it.
void paintEdge(QPainter& p, const QRect& picture);

// A gold double rule around area with small stars at the corners.
void paintFrame(QPainter& p, const QRectF& area, qreal corner = 6);

// A horizontal gold rule with a lozenge in the middle.
void paintDivider(QPainter& p, QPointF left, QPointF right);

// An eight-pointed star (two squares), filled, with a gold outline.
void paintStar(QPainter& p, QPointF centre, qreal radius, const QColor& fill, const QColor& line);

// A raised button with a gold edge and its caption.
void paintButton(QPainter& p, const QRectF& area, const QString& caption, qreal pixelSize);

// The dark box a control covers: control grown by border pixels, with a gold hairline outside it.
void paintWell(QPainter& p, const QRectF& control, qreal border = 2);

enum class Symbol { Close, Minimise };
void paintWindowButton(QPainter& p, const QRectF& area, Symbol symbol);

// A rounded pill with a gold edge, the ground of the small captioned buttons.
void paintPill(QPainter& p, const QRectF& area);

// A caption with an arrow beside it; pointsRight chooses the direction of the arrow.
void paintArrowCaption(QPainter& p, const QRectF& area, const QString& caption, bool pointsRight,
                       qreal pixelSize);

void paintPrinter(QPainter& p, const QRectF& area);

// A caption on baseline ending at right (right-to-left), followed by a fading gold rule reaching
// left to ruleEnd.
void paintCaptionRule(QPainter& p, qreal right, qreal ruleEnd, qreal baseline, const QString& caption,
                      qreal pixelSize);

} // namespace qunut::artwork
