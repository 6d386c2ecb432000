#include "Drawing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextOption>

#include <cmath>
#include <numbers>

namespace qunut::artwork {

const Palette& palette()
{
    static const Palette p;
    return p;
}

QString& arabicFamily()
{
    static QString family;
    return family;
}

bool loadFonts(const QString& regularFile, const QString& boldFile, QString* error)
{
    QString family;
    for (const QString& file : {regularFile, boldFile}) {
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            *error = QStringLiteral("cannot load the font %1").arg(file);
            return false;
        }
        if (family.isEmpty())
            family = families.first();
    }
    arabicFamily() = family;
    return true;
}

QFont arabicFont(qreal pixelSize, bool bold)
{
    QFont f(arabicFamily());
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawArabic(QPainter& p, const QRectF& box, const QString& text, TextStyle style)
{
    QFont font = arabicFont(style.pixelSize, style.bold);
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(text) > box.width() - 4)
        font.setPixelSize(font.pixelSize() - 1);

    QTextOption option(style.align | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);

    p.save();
    p.setFont(font);
    if (style.shadow) {
        const qreal d = std::max(1.0, font.pixelSize() / 22.0);
        QColor s = palette().shadow;
        s.setAlpha(210);
        p.setPen(s);
        p.drawText(box.translated(d, d), text, option);
    }
    if (style.gilded) {
        const QFontMetricsF fm(font);
        const QRectF ink = p.boundingRect(box, text, option);
        const qreal mid = ink.top() + (ink.height() - fm.height()) / 2;
        QLinearGradient g(0, mid + fm.ascent() - fm.xHeight() * 2.2, 0,
                          mid + fm.ascent() + fm.descent() * 0.6);
        g.setColorAt(0, palette().goldLight);
        g.setColorAt(0.55, palette().gold);
        g.setColorAt(1, palette().goldDark.lighter(115));
        p.setPen(QPen(QBrush(g), 1));
    } else {
        p.setPen(style.colour.isValid() ? style.colour : palette().cream);
    }
    p.drawText(box, text, option);
    p.restore();
}

namespace {

QPolygonF starPolygon(QPointF c, qreal r)
{
    // Two squares turned by 45 degrees: the inner corners lie on r * cos 45 / cos 22.5.
    const qreal inner = r * std::cos(std::numbers::pi / 4) / std::cos(std::numbers::pi / 8);
    QPolygonF poly;
    for (int k = 0; k < 16; ++k) {
        const qreal a = k * std::numbers::pi / 8 - std::numbers::pi / 2;
        const qreal rad = k % 2 == 0 ? r : inner;
        poly << QPointF(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
    }
    return poly;
}

} // namespace

void paintStar(QPainter& p, QPointF centre, qreal radius, const QColor& fill, const QColor& line)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
    p.setPen(line.isValid() ? QPen(line, 1) : Qt::NoPen);
    p.drawPolygon(starPolygon(centre, radius));
    p.restore();
}

void paintGround(QPainter& p, const QRectF& area)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient light(area.center(), std::max(area.width(), area.height()) * 0.72);
    light.setColorAt(0, c.groundLight);
    light.setColorAt(0.55, c.ground);
    light.setColorAt(1, c.groundDark);
    p.fillRect(area, light);

    // A quiet lattice: stars on a square grid joined by diagonals, barely above the ground.
    const qreal step = 44;
    QColor line = c.pattern;
    line.setAlpha(46);
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    for (qreal y = area.top() + step / 2; y < area.bottom() + step; y += step) {
        for (qreal x = area.left() + step / 2; x < area.right() + step; x += step) {
            p.drawPolygon(starPolygon({x, y}, step * 0.26));
            p.drawLine(QPointF(x + step * 0.2, y + step * 0.2), QPointF(x + step * 0.8, y + step * 0.8));
            p.drawLine(QPointF(x + step * 0.8, y + step * 0.2), QPointF(x + step * 0.2, y + step * 0.8));
        }
    }
    p.restore();
}

void paintEdge(QPainter& p, const QRect& picture)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.goldDark, 1));
    p.drawRect(picture.adjusted(0, 0, -1, -1));
    p.setPen(QPen(c.groundDark, 1));
    p.drawRect(picture.adjusted(1, 1, -2, -2));
    p.restore();
}

void paintFrame(QPainter& p, const QRectF& area, qreal corner)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.gold, 1.6));
    p.drawRect(area);
    p.setPen(QPen(c.goldDark, 1));
    p.drawRect(area.adjusted(4.5, 4.5, -4.5, -4.5));
    if (corner > 0) {
        for (const QPointF& pt : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()})
            paintStar(p, pt, corner, c.groundDark, c.gold);
    }
    p.restore();
}

void paintDivider(QPainter& p, QPointF left, QPointF right)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(left, right);
    QColor clear = c.gold;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.5, c.gold);
    g.setColorAt(1, clear);
    p.setPen(QPen(QBrush(g), 1.2));
    p.drawLine(left, right);
    const QPointF m = (left + right) / 2;
    QPolygonF lozenge;
    lozenge << m + QPointF(0, -4.5) << m + QPointF(7, 0) << m + QPointF(0, 4.5) << m + QPointF(-7, 0);
    p.setPen(QPen(c.goldDark, 1));
    p.setBrush(c.gold);
    p.drawPolygon(lozenge);
    p.restore();
}

void paintButton(QPainter& p, const QRectF& area, const QString& caption, qreal pixelSize)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = area.adjusted(1, 1, -1, -1);
    // A soft drop shadow under the button.
    QColor s = c.shadow;
    s.setAlpha(120);
    p.setPen(Qt::NoPen);
    p.setBrush(s);
    p.drawRoundedRect(body.translated(1.5, 2), 8, 8);

    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, c.groundLight.lighter(125));
    g.setColorAt(0.5, c.ground);
    g.setColorAt(1, c.groundDark);
    p.setBrush(g);
    p.setPen(QPen(c.gold, 1.6));
    p.drawRoundedRect(body, 8, 8);
    QColor hi = c.goldLight;
    hi.setAlpha(70);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hi, 1));
    p.drawRoundedRect(body.adjusted(3, 3, -3, -3), 5.5, 5.5);
    p.restore();

    TextStyle t;
    t.pixelSize = pixelSize;
    t.bold = true;
    t.colour = c.cream;
    drawArabic(p, body.adjusted(6, 0, -6, -2), caption, t);
}

void paintWell(QPainter& p, const QRectF& control, qreal border)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF box = control.adjusted(-border, -border, border, border);
    p.fillRect(box, c.well);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.gold, 1));
    p.drawRect(box.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.restore();
}

void paintWindowButton(QPainter& p, const QRectF& area, Symbol symbol)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = area.adjusted(2, 2, -2, -2);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, c.groundLight);
    g.setColorAt(1, c.groundDark);
    p.setBrush(g);
    p.setPen(QPen(c.gold, 1.5));
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    const qreal half = std::min(body.width(), body.height()) * 0.22;
    const QPointF m = body.center();
    p.setPen(QPen(c.goldLight, 2.2, Qt::SolidLine, Qt::RoundCap));
    if (symbol == Symbol::Close) {
        p.drawLine(m + QPointF(-half, -half), m + QPointF(half, half));
        p.drawLine(m + QPointF(half, -half), m + QPointF(-half, half));
    } else {
        p.drawLine(m + QPointF(-half * 1.2, half * 0.9), m + QPointF(half * 1.2, half * 0.9));
    }
    p.restore();
}

void paintPill(QPainter& p, const QRectF& area)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = area.adjusted(1, 1, -1, -1);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, c.groundLight.lighter(115));
    g.setColorAt(1, c.groundDark);
    p.setBrush(g);
    p.setPen(QPen(c.gold, 1.3));
    const qreal r = body.height() / 2;
    p.drawRoundedRect(body, r, r);
    p.restore();
}

void paintArrowCaption(QPainter& p, const QRectF& area, const QString& caption, bool pointsRight,
                       qreal pixelSize)
{
    const Palette& c = palette();
    paintPill(p, area);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = area.adjusted(1, 1, -1, -1);
    const qreal r = body.height() / 2;

    // The arrow sits at the end it points to.
    const qreal aw = std::min(17.0, body.width() * 0.25);
    const qreal ay = body.center().y();
    const qreal tip = pointsRight ? body.right() - r * 0.55 : body.left() + r * 0.55;
    const qreal tail = pointsRight ? tip - aw : tip + aw;
    const qreal dir = pointsRight ? 1 : -1;
    p.setPen(QPen(c.goldLight, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(tail, ay), QPointF(tip - dir * 1.5, ay));
    QPolygonF head;
    const qreal hs = std::min(5.5, body.height() * 0.24);
    head << QPointF(tip, ay) << QPointF(tip - dir * hs * 1.4, ay - hs)
         << QPointF(tip - dir * hs * 1.4, ay + hs);
    p.setBrush(c.goldLight);
    p.setPen(QPen(c.goldLight, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(head);
    p.restore();

    QRectF textBox = body;
    if (pointsRight)
        textBox.setRight(tail - 2);
    else
        textBox.setLeft(tail + 2);
    textBox.adjust(pointsRight ? r * 0.35 : 0, 0, pointsRight ? 0 : -r * 0.35, -1);
    TextStyle t;
    t.pixelSize = pixelSize;
    t.bold = true;
    t.colour = c.cream;
    drawArabic(p, textBox, caption, t);
}

void paintPrinter(QPainter& p, const QRectF& area)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal x = area.left();
    const qreal y = area.top();
    // Paper waiting at the back.
    p.setPen(QPen(c.goldDark, 1));
    p.setBrush(c.cream);
    p.drawRect(QRectF(x + w * 0.25, y, w * 0.5, h * 0.38));
    // Body.
    QLinearGradient g(QPointF(x, y + h * 0.3), QPointF(x, y + h * 0.78));
    g.setColorAt(0, c.goldLight);
    g.setColorAt(1, c.goldDark);
    p.setBrush(g);
    p.setPen(QPen(c.goldDark.darker(130), 1));
    p.drawRoundedRect(QRectF(x, y + h * 0.3, w, h * 0.46), 2.5, 2.5);
    // Printed sheet coming out, with lines of text.
    p.setBrush(c.cream);
    p.setPen(QPen(c.goldDark, 1));
    const QRectF sheet(x + w * 0.2, y + h * 0.6, w * 0.6, h * 0.4);
    p.drawRect(sheet);
    p.setPen(QPen(c.ground, 1));
    for (int i = 1; i <= 2; ++i) {
        const qreal ly = sheet.top() + sheet.height() * i / 3.0;
        p.drawLine(QPointF(sheet.left() + 2.5, ly), QPointF(sheet.right() - 2.5, ly));
    }
    // Indicator light.
    p.setPen(Qt::NoPen);
    p.setBrush(c.ground);
    p.drawEllipse(QPointF(x + w * 0.86, y + h * 0.42), 1.6, 1.6);
    p.restore();
}

void paintCaptionRule(QPainter& p, qreal right, qreal ruleEnd, qreal baseline, const QString& caption,
                      qreal pixelSize)
{
    const Palette& c = palette();
    const QFontMetricsF fm(arabicFont(pixelSize, true));
    const qreal width = fm.horizontalAdvance(caption) + 6;
    TextStyle t;
    t.pixelSize = pixelSize;
    t.bold = true;
    t.gilded = true;
    t.align = Qt::AlignRight | Qt::AlignTop;
    drawArabic(p, QRectF(right - width, baseline - fm.ascent(), width, fm.height()), caption, t);

    // The rule runs at the height of the letters' middle.
    const qreal y = baseline - pixelSize * 0.22;
    const qreal start = right - width - 6;
    paintStar(p, QPointF(start - 4, y), 4, c.gold, QColor());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(start - 10, y), QPointF(ruleEnd, y));
    QColor clear = c.gold;
    clear.setAlpha(0);
    g.setColorAt(0, c.gold);
    g.setColorAt(1, clear);
    p.setPen(QPen(QBrush(g), 1));
    p.drawLine(QPointF(start - 10, y), QPointF(ruleEnd, y));
    p.restore();
}

} // namespace qunut::artwork
