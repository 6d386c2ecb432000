#include "Pictures.h"

#include "Drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <array>

namespace qunut::artwork {

namespace {

const QString BookTitle = QStringLiteral("شرح دعاء القنوت");
const QString AuthorLine = QStringLiteral("تأليف الشيخ");

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(palette().groundDark);
    QPainter p(&img);
    paintGround(p, img.rect());
    paintEdge(p, img.rect());
    return img;
}

// --- splash -------------------------------------------------------------------------------------

QImage paintSplash()
{
    const Palette& c = palette();
    QImage img = canvas(550, 315);
    QPainter p(&img);
    paintFrame(p, QRectF(9.5, 9.5, 531, 296), 8);

    paintDivider(p, {150, 52}, {400, 52});
    paintStar(p, {275, 52}, 12, c.groundDark, c.gold);
    paintStar(p, {275, 52}, 6.5, c.gold, QColor());

    TextStyle title;
    title.pixelSize = 70;
    title.bold = true;
    title.gilded = true;
    drawArabic(p, QRectF(30, 66, 490, 118), BookTitle, title);

    paintDivider(p, {160, 192}, {390, 192});

    TextStyle author;
    author.pixelSize = 30;
    author.colour = c.cream;
    drawArabic(p, QRectF(30, 200, 490, 48), AuthorLine, author);

    TextStyle edition;
    edition.pixelSize = 18;
    edition.colour = c.creamDim;
    drawArabic(p, QRectF(30, 250, 490, 34), QStringLiteral("الطبعة الإلكترونية"), edition);
    paintDivider(p, {215, 288}, {335, 288});
    return img;
}

// --- main menu ----------------------------------------------------------------------------------

struct Spine {
    qreal width;
    qreal height;
    QColor colour;
};

void paintSpine(QPainter& p, const QRectF& r, const QColor& colour, int bands)
{
    const Palette& c = palette();
    // Light from the upper left: the spine is rounded, brightest a third of the way across.
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, colour.darker(170));
    g.setColorAt(0.33, colour.lighter(125));
    g.setColorAt(0.7, colour);
    g.setColorAt(1, colour.darker(200));
    p.setPen(QPen(colour.darker(260), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 2, 2);

    p.setPen(QPen(c.gold, 1.2));
    const qreal inset = 3;
    for (int k = 0; k < bands; ++k) {
        const qreal top = r.top() + 9 + k * 5;
        const qreal bottom = r.bottom() - 9 - k * 5;
        p.drawLine(QPointF(r.left() + inset, top), QPointF(r.right() - inset, top));
        p.drawLine(QPointF(r.left() + inset, bottom), QPointF(r.right() - inset, bottom));
    }
    // A gilt label in the middle of the spine.
    const QRectF label(r.left() + 4, r.center().y() - r.height() * 0.14, r.width() - 8, r.height() * 0.28);
    p.setPen(QPen(c.gold, 1));
    p.setBrush(colour.darker(150));
    p.drawRect(label);
    paintStar(p, label.center(), std::min(label.width(), label.height()) * 0.32, c.gold, QColor());
}

void paintBooks(QPainter& p, const QRectF& shelfArea)
{
    const Palette& c = palette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal shelfTop = shelfArea.bottom() - 14;

    const std::array<Spine, 9> spines {{
        {30, 150, QColor(0x6E, 0x1F, 0x2A)},
        {24, 132, QColor(0x1E, 0x34, 0x5C)},
        {34, 168, QColor(0x0F, 0x55, 0x4B)},
        {26, 140, QColor(0x5C, 0x3A, 0x1E)},
        {30, 158, QColor(0x7A, 0x2E, 0x1F)},
        {22, 126, QColor(0x4F, 0x5A, 0x22)},
        {32, 164, QColor(0x26, 0x2A, 0x55)},
        {26, 146, QColor(0x6E, 0x1F, 0x2A)},
        {30, 154, QColor(0x3B, 0x5E, 0x3A)},
    }};
    qreal x = shelfArea.left() + 14;
    int n = 0;
    for (const Spine& s : spines) {
        paintSpine(p, QRectF(x, shelfTop - s.height, s.width, s.height), s.colour, 1 + n % 2);
        x += s.width + 1;
        ++n;
    }
    // One book leaning on the row.
    p.save();
    p.translate(x + 3, shelfTop);
    p.rotate(16);
    paintSpine(p, QRectF(0, -150, 28, 150), QColor(0x0F, 0x55, 0x4B), 2);
    p.restore();
    // Two books lying flat at the end of the shelf.
    const qreal stackLeft = x + 78;
    const qreal stackWidth = shelfArea.right() - 12 - stackLeft;
    if (stackWidth > 40) {
        for (int k = 0; k < 2; ++k) {
            const QColor col = k == 0 ? QColor(0x6E, 0x1F, 0x2A) : QColor(0x26, 0x2A, 0x55);
            const QRectF r(stackLeft + k * 6, shelfTop - 22 * (k + 1), stackWidth - k * 12, 21);
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, col.lighter(130));
            g.setColorAt(1, col.darker(170));
            p.setPen(QPen(col.darker(260), 1));
            p.setBrush(g);
            p.drawRoundedRect(r, 2, 2);
            p.setPen(QPen(c.gold, 1));
            p.drawLine(QPointF(r.left() + 8, r.top() + 4), QPointF(r.left() + 8, r.bottom() - 4));
            p.drawLine(QPointF(r.right() - 8, r.top() + 4), QPointF(r.right() - 8, r.bottom() - 4));
        }
    }

    // The shelf board.
    const QRectF board(shelfArea.left(), shelfTop, shelfArea.width(), 12);
    QLinearGradient wood(board.topLeft(), board.bottomLeft());
    wood.setColorAt(0, QColor(0xA8, 0x7A, 0x3E));
    wood.setColorAt(1, QColor(0x5A, 0x3B, 0x17));
    p.setPen(QPen(QColor(0x3A, 0x25, 0x0C), 1));
    p.setBrush(wood);
    p.drawRect(board);
    p.setPen(QPen(c.goldLight, 1));
    p.drawLine(board.topLeft() + QPointF(1, 1), board.topRight() + QPointF(-1, 1));
    p.restore();
}

QImage paintMain()
{
    const Palette& c = palette();
    QImage img = canvas(640, 480);
    QPainter p(&img);

    // Header and footer rules, and the rule between the text and the column of buttons.
    paintDivider(p, {14, 40}, {626, 40});
    paintDivider(p, {14, 446}, {540, 446});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient v(QPointF(0, 56), QPointF(0, 428));
    QColor clear = c.gold;
    clear.setAlpha(0);
    v.setColorAt(0, clear);
    v.setColorAt(0.5, c.gold);
    v.setColorAt(1, clear);
    p.setPen(QPen(QBrush(v), 1));
    p.drawLine(QPointF(478.5, 56), QPointF(478.5, 428));
    p.restore();

    TextStyle header;
    header.pixelSize = 16;
    header.colour = c.creamDim;
    header.align = Qt::AlignRight | Qt::AlignVCenter;
    drawArabic(p, QRectF(300, 6, 260, 28), QStringLiteral("القائمة الرئيسية"), header);

    TextStyle title;
    title.pixelSize = 58;
    title.bold = true;
    title.gilded = true;
    drawArabic(p, QRectF(16, 50, 452, 92), BookTitle, title);
    TextStyle author;
    author.pixelSize = 26;
    author.colour = c.cream;
    drawArabic(p, QRectF(16, 138, 452, 44), AuthorLine, author);
    paintDivider(p, {90, 196}, {394, 196});

    paintBooks(p, QRectF(28, 236, 432, 196));

    const std::array<QString, 5> captions {
        QStringLiteral("الفهرس"),
        QStringLiteral("بحث"),
        QStringLiteral("نبذة عن حياة الشيخ"),
        QStringLiteral("التعريف بالمؤسسة"),
        QStringLiteral("بيان بمؤلفات الشيخ"),
    };
    for (int k = 0; k < 5; ++k)
        paintButton(p, QRectF(496, 56 + 80 * k, 129, 49), captions[static_cast<size_t>(k)], 19);

    paintWindowButton(p, QRectF(570, 6, 33, 25), Symbol::Minimise);
    paintWindowButton(p, QRectF(604, 5, 33, 25), Symbol::Close);
    // The exit hotspot runs one pixel past the picture's bottom; the pill stays inside it.
    paintArrowCaption(p, QRectF(553, 456, 73, 23), QStringLiteral("خروج"), false, 16);
    return img;
}

// --- reader -------------------------------------------------------------------------------------

QImage paintBook()
{
    const Palette& c = palette();
    QImage img = canvas(800, 600);
    QPainter p(&img);

    TextStyle title;
    title.pixelSize = 24;
    title.bold = true;
    title.gilded = true;
    drawArabic(p, QRectF(250, 0, 300, 34), BookTitle, title);
    paintDivider(p, {180, 19}, {310, 19});
    paintDivider(p, {490, 19}, {620, 19});
    paintWindowButton(p, QRectF(727, 4, 33, 28), Symbol::Minimise);
    paintWindowButton(p, QRectF(761, 4, 33, 28), Symbol::Close);

    paintCaptionRule(p, 756, 44, 46, QStringLiteral("الفهرس"), 17);
    paintWell(p, QRectF(44, 57, 713, 112));

    TextStyle hint;
    hint.pixelSize = 16;
    hint.colour = c.creamDim;
    hint.align = Qt::AlignRight | Qt::AlignVCenter;
    drawArabic(p, QRectF(360, 192, 200, 29), QStringLiteral("البحث في هذا الفصل"), hint);
    paintWell(p, QRectF(569, 194, 141, 25));
    // Drawn level with the box, inside the taller hotspot, to leave room for the caption below.
    paintButton(p, QRectF(720, 192, 73, 29), QStringLiteral("ابحث"), 17);

    paintCaptionRule(p, 756, 45, 235, QStringLiteral("النص"), 15);
    paintWell(p, QRectF(45, 243, 711, 308));

    paintPill(p, QRectF(32, 555, 80, 28));
    paintPrinter(p, QRectF(40, 559, 22, 20));
    TextStyle print;
    print.pixelSize = 16;
    print.bold = true;
    print.colour = c.cream;
    drawArabic(p, QRectF(63, 555, 46, 27), QStringLiteral("طباعة"), print);

    paintDivider(p, {310, 579}, {490, 579});
    paintArrowCaption(p, QRectF(710, 565, 65, 28), QStringLiteral("عودة"), true, 16);
    return img;
}

// --- search -------------------------------------------------------------------------------------

QImage paintSearch()
{
    const Palette& c = palette();
    QImage img = canvas(640, 250);
    QPainter p(&img);

    paintWindowButton(p, QRectF(583, 6, 29, 25), Symbol::Minimise);
    paintWindowButton(p, QRectF(610, 7, 25, 20), Symbol::Close);

    TextStyle caption;
    caption.pixelSize = 24;
    caption.bold = true;
    caption.gilded = true;
    caption.align = Qt::AlignRight | Qt::AlignVCenter;
    drawArabic(p, QRectF(434, 20, 140, 40), QStringLiteral("البحث في الكتاب"), caption);

    TextStyle hint;
    hint.pixelSize = 15;
    hint.colour = c.creamDim;
    hint.align = Qt::AlignRight | Qt::AlignVCenter;
    drawArabic(p, QRectF(20, 24, 192, 33), QStringLiteral("اكتب كلمة أو عبارة"), hint);
    paintWell(p, QRectF(220, 30, 127, 21));
    paintButton(p, QRectF(360, 24, 65, 33), QStringLiteral("بحث"), 18);

    paintWell(p, QRectF(20, 74, 601, 142));

    paintDivider(p, {40, 236}, {230, 236});
    paintDivider(p, {410, 236}, {600, 236});
    TextStyle footer;
    footer.pixelSize = 17;
    footer.bold = true;
    footer.gilded = true;
    drawArabic(p, QRectF(230, 222, 180, 28), BookTitle, footer);
    return img;
}

// --- page viewer --------------------------------------------------------------------------------

QImage paintHtml()
{
    QImage img = canvas(800, 600);
    QPainter p(&img);

    paintWindowButton(p, QRectF(727, 4, 33, 28), Symbol::Minimise);
    paintWindowButton(p, QRectF(761, 4, 33, 29), Symbol::Close);

    TextStyle title;
    title.pixelSize = 30;
    title.bold = true;
    title.gilded = true;
    drawArabic(p, QRectF(200, 8, 400, 44), BookTitle, title);
    paintDivider(p, {150, 31}, {280, 31});
    paintDivider(p, {520, 31}, {650, 31});

    paintFrame(p, QRectF(37.5, 56.5, 725, 501), 7);
    paintWell(p, QRectF(47, 66, 706, 481));

    paintDivider(p, {310, 579}, {490, 579});
    paintArrowCaption(p, QRectF(700, 565, 57, 28), QStringLiteral("عودة"), true, 15);
    return img;
}

} // namespace

const QList<WindowPicture>& pictures()
{
    static const QList<WindowPicture> list {
        {QStringLiteral("splashf.jpg"), {550, 315}, paintSplash, {}, {}},
        {QStringLiteral("mainf.jpg"),
         {640, 480},
         paintMain,
         {
             {{496, 56, 129, 49}, QStringLiteral("Label4")},
             {{496, 136, 129, 49}, QStringLiteral("Label5")},
             {{496, 216, 129, 49}, QStringLiteral("Label6")},
             {{496, 296, 129, 49}, QStringLiteral("Label7")},
             {{496, 376, 129, 49}, QStringLiteral("Label8")},
             {{604, 5, 33, 25}, QStringLiteral("Label9")},
             {{570, 6, 33, 25}, QStringLiteral("Label10")},
             {{553, 456, 73, 25}, QStringLiteral("Label11")},
         },
         {}},
        {QStringLiteral("bookf.jpg"),
         {800, 600},
         paintBook,
         {
             {{720, 192, 73, 33}, QStringLiteral("Label4")},
             {{761, 4, 33, 28}, QStringLiteral("Label1")},
             {{727, 4, 33, 28}, QStringLiteral("Label2")},
             {{710, 565, 65, 28}, QStringLiteral("Label3")},
             {{32, 555, 80, 28}, QStringLiteral("Label5")},
         },
         {
             {{44, 57, 713, 112}, QStringLiteral("ListBox1")},
             {{45, 243, 711, 308}, QStringLiteral("RichEdit1")},
             {{569, 194, 141, 25}, QStringLiteral("Edit1")},
         }},
        {QStringLiteral("searchf.jpg"),
         {640, 250},
         paintSearch,
         {
             {{360, 24, 65, 33}, QStringLiteral("Label4")},
             {{610, 7, 25, 20}, QStringLiteral("Label1")},
             {{583, 6, 29, 25}, QStringLiteral("Label2")},
         },
         {
             {{220, 30, 127, 21}, QStringLiteral("Edit1")},
             {{20, 74, 601, 142}, QStringLiteral("ListBox1")},
         }},
        {QStringLiteral("htmlf.jpg"),
         {800, 600},
         paintHtml,
         {
             {{761, 4, 33, 29}, QStringLiteral("Label1")},
             {{727, 4, 33, 28}, QStringLiteral("Label2")},
             {{700, 565, 57, 28}, QStringLiteral("Label3")},
         },
         {
             {{47, 66, 706, 481}, QStringLiteral("WebBrowser1")},
         }},
    };
    return list;
}

QImage paintIcon()
{
    // A full square: Qt's reader ignores the AND mask of 24-bit icons, so no pixel relies on it.
    const Palette& c = palette();
    QImage img(48, 48, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(17, 15), 44);
    g.setColorAt(0, c.groundLight.lighter(125));
    g.setColorAt(1, c.groundDark);
    p.fillRect(img.rect(), g);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.gold, 2));
    p.drawRect(QRectF(1, 1, 46, 46));
    p.setPen(QPen(c.goldDark, 1));
    p.drawRect(QRectF(3.5, 3.5, 41, 41));
    QColor faint = c.gold;
    faint.setAlpha(110);
    paintStar(p, QPointF(24, 24), 18, QColor(), faint);

    TextStyle letter;
    letter.pixelSize = 34;
    letter.bold = true;
    letter.gilded = true;
    drawArabic(p, QRectF(2, -3, 44, 46), QStringLiteral("ق"), letter);
    return img;
}

} // namespace qunut::artwork
