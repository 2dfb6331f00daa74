// Paints the program's pictures into resources/. Run it after changing a
// drawing and commit the PNGs it writes:
//
//     cmake --build build --target draw_pictures
//     QT_QPA_PLATFORM=offscreen build/tools/pictures/draw_pictures resources
//
// Every picture is drawn on a 32-unit grid scaled to its size, with the same
// ink, stroke and colours, so the set reads as one family at any size.

#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The fill and line colours shared by the drawings below, so changing one here changes it wherever
// it is used. All are opaque; a picture is transparent only where nothing is painted.
const QColor kInk(0x34, 0x49, 0x5e);
const QColor kBlue(0x3d, 0x7b, 0xd9);
const QColor kGreen(0x2f, 0x9e, 0x5b);
const QColor kRed(0xd2, 0x47, 0x3f);
const QColor kAmber(0xe8, 0xa3, 0x3b);
const QColor kGrey(0x9a, 0xa7, 0xb4);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kLight(0xee, 0xf2, 0xf6);

using Drawing = std::function<void(QPainter&)>;

// Width is in units of the painter's current scale, so on the 32-unit grid the default 2.0 comes
// out as 1 pixel in a 16-pixel picture and 2.5 pixels in a 40-pixel one.
QPen ink(double width = 2.0) {
    QPen p(kInk, width);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

// A sheet of paper with a folded corner, the base of the list pictures.
void page(QPainter& p, QRectF r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawPath(path);
    // Only the two inner edges of the fold are added, since the path above already drew the
    // slanted one. A polyline is never filled, so the paper brush has no effect here.
    p.drawPolyline(QPolygonF({QPointF(r.right() - 6, r.top()), QPointF(r.right() - 6, r.top() + 6),
                              QPointF(r.right(), r.top() + 6)}));
    p.setPen(ink(1.5));
    // Text lines start 10 units down, clear of the fold, and stop more than 3 units above the
    // bottom edge. A page at top 3 with height 25 gets lines at 13, 18 and 23; the next, at 28,
    // fails the test against 25.
    for (double y = r.top() + 10; y < r.bottom() - 3; y += 5)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
}

void magnifier(QPainter& p, QPointF centre, double radius, const QColor& glass) {
    p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
    // At 45 degrees the rim lies about 0.707 of the radius away on both axes, so 0.72 starts the
    // handle just outside it. The handle goes down before the lens, whose outline then covers its
    // round inner end.
    const double d = radius * 0.72;
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + radius * 0.9, d + radius * 0.9));
    p.setPen(ink(2.5));
    p.setBrush(glass);
    p.drawEllipse(centre, radius, radius);
}

void globe(QPainter& p, QPointF c, double r, const QColor& sea) {
    p.setPen(ink());
    p.setBrush(sea);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(kPaper, 1.5));
    // Without clearing the brush, the narrow meridian ellipse would be filled, and the outline
    // drawn last would paint the sea over the grid lines.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.45, r - 1);
    p.drawLine(QPointF(c.x() - r + 1, c.y()), QPointF(c.x() + r - 1, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r + 1), QPointF(c.x(), c.y() + r - 1));
    // The rim is drawn a second time because the white lines run to within one unit of it and
    // overlap its inner half.
    p.setPen(ink());
    p.drawEllipse(c, r, r);
}

// The head is as wide as the arrow and half as high, so its sides slope at 45 degrees; the length
// must exceed half the width to leave a shaft. From (16, 4) with length 16 and width 14, the shaft
// is 6.3 wide, the head begins at y 13 and the tip is at y 20.
void arrowDown(QPainter& p, QPointF top, double length, double width, const QColor& fill) {
    const double shaft = width * 0.45;
    QPainterPath a;
    a.moveTo(top.x() - shaft / 2, top.y());
    a.lineTo(top.x() + shaft / 2, top.y());
    a.lineTo(top.x() + shaft / 2, top.y() + length - width / 2);
    a.lineTo(top.x() + width / 2, top.y() + length - width / 2);
    a.lineTo(top.x(), top.y() + length);
    a.lineTo(top.x() - width / 2, top.y() + length - width / 2);
    a.lineTo(top.x() - shaft / 2, top.y() + length - width / 2);
    a.closeSubpath();
    p.setPen(ink());
    p.setBrush(fill);
    p.drawPath(a);
}

void gear(QPainter& p, QPointF c, double r, const QColor& fill) {
    QPainterPath g;
    const int teeth = 8;
    // Steps alternate between tooth (even) and gap (odd), each spanning 22.5 degrees centred on
    // its own direction. One step ends at the angle where the next begins, so the line joining
    // them is a straight radial flank. With radius 13 the teeth reach 13 and the gaps 9.62.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const double rr = (i % 2 == 0) ? r : r * 0.74;
        const QPointF p0 = c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        const QPointF p1 = c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        if (i == 0)
            g.moveTo(p0);
        else
            g.lineTo(p0);
        g.lineTo(p1);
    }
    g.closeSubpath();
    g.addEllipse(c, r * 0.3, r * 0.3);
    // Points in the hub circle lie inside both outlines; the odd-even rule counts two and leaves
    // them unfilled, so whatever is beneath shows through the hole.
    g.setFillRule(Qt::OddEvenFill);
    p.setPen(ink());
    p.setBrush(fill);
    p.drawPath(g);
}

void sliders(QPainter& p, QRectF r, const QColor& knob) {
    const double step = r.height() / 3;
    // Knob positions as fractions of the track width, top row first. In a 22-unit square at (5,
    // 5), the tracks lie at y 8.67, 16 and 23.33 and the knobs at x 20.4, 11.6 and 17.1.
    const double at[] = {0.7, 0.3, 0.55};
    for (int i = 0; i < 3; ++i) {
        const double y = r.top() + step * (i + 0.5);
        p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.setPen(ink());
        p.setBrush(knob);
        const double x = r.left() + r.width() * at[i];
        p.drawRoundedRect(QRectF(x - 3, y - 4, 6, 8), 2, 2);
    }
}

// Uses fixed grid coordinates, so it fills the picture and cannot be placed elsewhere. The long
// hand points to twelve and the short one close to four.
void clock(QPainter& p, const QColor& face, const QColor& hands) {
    p.setPen(ink(2.5));
    p.setBrush(face);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setPen(QPen(hands, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 7));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
}

void folder(QPainter& p, const QColor& fill) {
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(29, 11);
    back.lineTo(29, 27);
    back.lineTo(3, 27);
    back.closeSubpath();
    p.setPen(ink(2.5));
    p.setBrush(fill.darker(115));
    p.drawPath(back);
    // The front panel shares the back's bottom edge and covers it from y 14 down, leaving the
    // darker tab and a strip above it visible.
    p.setBrush(fill);
    p.drawRect(QRectF(3, 14, 26, 13));
}

// A round badge with letters, for the web browsers' pictures.
Drawing badge(const QColor& colour, const char* letters) {
    // The lambda keeps the pointer, not a copy of the text, so the letters must outlive the
    // returned drawing. The string literals passed in the picture table do.
    return [colour, letters](QPainter& p) {
        p.setPen(ink(2.5));
        p.setBrush(colour);
        p.drawEllipse(QPointF(16, 16), 14, 14);
        QFont f;
        f.setFamily(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        // The size is in grid units because the painter is scaled: 15 becomes 7.5 pixels in a
        // 16-pixel picture. Two letters need the smaller size to fit inside the circle.
        f.setPixelSize(std::strlen(letters) > 1 ? 15 : 20);
        p.setFont(f);
        p.setPen(kPaper);
        p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QString::fromLatin1(letters));
    };
}

// The face of a captioned bevel button, drawn behind its caption: stretched
// across the button from its middle, its 4-pixel edges kept.
void buttonFace(QPainter& p, const QSize& size, bool pressed) {
    // Unlike the other drawings, this one works in real pixels of the given size; the gradient
    // runs from the top edge to the bottom one.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, pressed ? QColor(0xc6, 0xd8, 0xf2) : QColor(0xfb, 0xfc, 0xfd));
    g.setColorAt(1, pressed ? QColor(0x9f, 0xbd, 0xe8) : QColor(0xdf, 0xe5, 0xeb));
    p.setPen(QPen(pressed ? kBlue.darker(120) : kGrey, 1));
    p.setBrush(g);
    // The half-pixel inset puts the 1-pixel outline exactly on the outermost pixels. Radius 3.5
    // plus half the pen makes an outer corner of 4, which stays within the edges that are kept
    // when stretching.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3.5, 3.5);
}

// A drop palette's tile: the target's own sign on a plain tile; the pointer
// over it turns the tile blue.
Drawing tile(const Drawing& sign, bool over) {
    // The sign is captured by value, so the tile owns its copy and stays usable after the argument
    // is gone. It is drawn last, on top of the tile.
    return [sign, over](QPainter& p) {
        p.setPen(QPen(over ? kBlue.darker(120) : kGrey, 1.2));
        p.setBrush(over ? QColor(0xcf, 0xe0, 0xf7) : kLight);
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 4, 4);
        sign(p);
    };
}

// The arrow's tip at y 20 stops short of the single bar at 23.
void singleSign(QPainter& p) {
    arrowDown(p, QPointF(16, 4), 16, 14, kBlue);
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(7, 23, 18, 5), 1.5, 1.5);
}

// The arrow is shorter than in the single sign, ending at y 16, to make room for two bars.
void multiSign(QPainter& p) {
    arrowDown(p, QPointF(16, 3), 13, 13, kGreen);
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(6, 19, 20, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(6, 24.5, 20, 4), 1.5, 1.5);
}

void extractorSign(QPainter& p) {
    page(p, QRectF(5, 4, 17, 22));
    magnifier(p, QPointF(19, 18), 5.5, QColor(0xcf, 0xe0, 0xf7));
}

// One output file: name is the file name without its extension, width and height are in pixels,
// and draw receives a painter already scaled to the 32-unit grid. The two directions scale
// separately, so unequal sides would stretch the drawing.
struct Picture {
    const char* name;
    int width;
    int height;
    Drawing draw;
};

// Adding an entry here is enough for main to write another PNG. Names must be unique, also against
// "back" and "back2", or the later picture overwrites the earlier.
std::vector<Picture> pictures() {
    const int tool = 32;  // toolbar items
    const int small = 16; // icon buttons of 21 and 22 pixels
    const int paletteSide = 40;
    std::vector<Picture> all = {
        // The extractor's toolbar.
        {"MainExtractor", tool, tool,
         [](QPainter& p) {
             page(p, QRectF(4, 3, 19, 25));
             magnifier(p, QPointF(20, 18), 6.5, QColor(0xcf, 0xe0, 0xf7));
         }},
        {"MainReload", tool, tool,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::FlatCap));
             // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
             // This one starts at the top and runs 270 degrees round to the right, leaving the
             // upper right quarter open.
             p.drawArc(QRectF(6, 6, 20, 20), 90 * 16, 270 * 16);
             p.setPen(QPen(kGreen, 4, Qt::SolidLine, Qt::FlatCap));
             // Being 3 units thinner and 2 degrees shorter at both ends, the green arc leaves an
             // ink border around itself.
             p.drawArc(QRectF(6, 6, 20, 20), 92 * 16, 266 * 16);
             // The head's base is centred on the arc's start at (16, 6), which it covers, and it
             // points right, making the arrow turn clockwise.
             QPolygonF head({QPointF(16, 1), QPointF(24, 6), QPointF(16, 11)});
             p.setPen(ink());
             p.setBrush(kGreen);
             p.drawPolygon(head);
         }},
        {"MainFix", tool, tool,
         [](QPainter& p) {
             page(p, QRectF(4, 3, 20, 25));
             // The same tick is drawn twice, wide in ink and then narrower in green, which leaves
             // a 1.5-unit outline.
             p.setPen(QPen(kInk, 6.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             const QPolygonF tick({QPointF(13, 20), QPointF(18, 25), QPointF(28, 12)});
             p.drawPolyline(tick);
             p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawPolyline(tick);
         }},
        {"MainDelete", tool, tool,
         [](QPainter& p) {
             p.setPen(ink());
             p.setBrush(kRed);
             p.drawRoundedRect(QRectF(8, 9, 16, 19), 2, 2);
             p.drawRoundedRect(QRectF(5, 5, 22, 4), 1.5, 1.5);
             p.drawRect(QRectF(13, 2.5, 6, 2.5));
             p.setPen(QPen(kPaper, 1.8, Qt::SolidLine, Qt::RoundCap));
             for (double x : {12.5, 16.0, 19.5})
                 p.drawLine(QPointF(x, 12.5), QPointF(x, 24.5));
         }},
        {"MainLook", tool, tool,
         [](QPainter& p) {
             globe(p, QPointF(16, 16), 13, kBlue);
         }},
        {"MainFile", tool, tool,
         [](QPainter& p) {
             QPainterPath disk;
             disk.moveTo(4, 4);
             disk.lineTo(24, 4);
             disk.lineTo(28, 8);
             disk.lineTo(28, 28);
             disk.lineTo(4, 28);
             disk.closeSubpath();
             p.setPen(ink());
             p.setBrush(kBlue);
             p.drawPath(disk);
             p.setBrush(kPaper);
             p.drawRect(QRectF(9, 4, 13, 8));
             p.drawRect(QRectF(8, 17, 16, 11));
             p.setBrush(kInk);
             p.drawRect(QRectF(17, 6, 2.5, 4));
         }},
        {"MainToroku", tool, tool,
         [](QPainter& p) {
             QPainterPath tray;
             tray.moveTo(3, 18);
             tray.lineTo(3, 28);
             tray.lineTo(29, 28);
             tray.lineTo(29, 18);
             p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             // The tray is an open path; with a brush set, Qt would close it implicitly and fill
             // it.
             p.setBrush(Qt::NoBrush);
             p.drawPath(tray);
             arrowDown(p, QPointF(16, 2), 22, 16, kBlue);
         }},
        {"Mainpref", tool, tool,
         [](QPainter& p) {
             gear(p, QPointF(16, 16), 13, kGrey);
         }},
        {"MainQS", tool, tool,
         [](QPainter& p) {
             sliders(p, QRectF(5, 5, 22, 22), kAmber);
         }},
        {"MainQE", tool, tool,
         [](QPainter& p) {
             globe(p, QPointF(13, 15), 11, kBlue);
             QPolygonF bolt({QPointF(22, 6), QPointF(15, 19), QPointF(21, 19), QPointF(17, 30),
                             QPointF(29, 15), QPointF(23, 15), QPointF(27, 6)});
             p.setPen(ink());
             p.setBrush(kAmber);
             p.drawPolygon(bolt);
         }},
        // The icon buttons of the windows.
        {"clock", small, small,
         [](QPainter& p) {
             clock(p, kPaper, kInk);
         }},
        {"clockb", small, small,
         [](QPainter& p) {
             clock(p, kBlue, kPaper);
         }},
        {"file1", small, small,
         [](QPainter& p) {
             folder(p, kAmber);
         }},
        {"Info", small, small,
         [](QPainter& p) {
             p.setPen(ink(2.5));
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(16, 16), 14, 14);
             // No outline here: an ink stroke would swell the small dot and stem until they ran
             // together at 16 pixels.
             p.setPen(Qt::NoPen);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(16, 9), 2.8, 2.8);
             p.drawRoundedRect(QRectF(13.5, 13.5, 5, 12), 1.5, 1.5);
         }},
        {"Spref", small, small,
         [](QPainter& p) {
             gear(p, QPointF(16, 16), 14, kGrey);
         }},
        {"Epref", small, small,
         [](QPainter& p) {
             sliders(p, QRectF(3, 3, 26, 26), kAmber);
         }},
        {"SF", small, small, badge(QColor(0x2c, 0x8f, 0xd6), "Sf")},
        {"IE", small, small, badge(QColor(0x1f, 0x6f, 0xc0), "e")},
        {"CM", small, small, badge(QColor(0x8a, 0x6d, 0x3b), "Cm")},
        {"MZ", small, small, badge(QColor(0xc0, 0x39, 0x2b), "Mz")},
        {"OW", small, small, badge(QColor(0x6c, 0x5c, 0xb8), "Ow")},
        {"IC", small, small, badge(QColor(0x2e, 0x9e, 0x8f), "iC")},
        {"OP", small, small, badge(QColor(0xcc, 0x1f, 0x2f), "O")},
        {"NN", small, small, badge(QColor(0x22, 0x4e, 0x8c), "N")},
        {"FF", small, small, badge(QColor(0xe6, 0x6b, 0x1e), "Ff")},
        // Drop palettes: single-download, multi-download, extractor.
        {"Drop1", paletteSide, paletteSide, tile(singleSign, false)},
        {"Drop1over", paletteSide, paletteSide, tile(singleSign, true)},
        {"Drop2", paletteSide, paletteSide, tile(multiSign, false)},
        {"Drop2over", paletteSide, paletteSide, tile(multiSign, true)},
        {"Drop3", paletteSide, paletteSide, tile(extractorSign, false)},
        {"Drop3over", paletteSide, paletteSide, tile(extractorSign, true)},
    };
    return all;
}

bool save(const QImage& image, const QDir& dir, const char* name) {
    // QImage picks the file format from the extension, so the .png suffix also decides what is
    // written. The folder is not created here; if it does not exist, saving fails and the message
    // below is printed.
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before any text is drawn, as the badges need Qt's font system. It also removes
    // Qt's own options, such as -platform, from argc and argv, so the count tested next covers
    // only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (const Picture& pic : pictures()) {
        QImage image(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before painting or the
        // background would show garbage.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The divisor must be floating point: 16 / 32 in integers would be 0. A 16-pixel picture
        // gets 0.5 and a 40-pixel one 1.25.
        p.scale(pic.width / 32.0, pic.height / 32.0);
        pic.draw(p);
        // Painting has to be finished before the image is saved.
        p.end();
        // Calling save on the left of && means it runs even after an earlier failure, so one
        // unwritable file does not stop the rest.
        ok = save(image, dir, pic.name) && ok;
    }
    // The button faces are handled apart from the table because they are not square and are drawn
    // without the grid scaling.
    for (bool pressed : {false, true}) {
        const QSize size(32, 22);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        buttonFace(p, size, pressed);
        p.end();
        ok = save(image, dir, pressed ? "back2" : "back") && ok;
    }
    // Exit status 1 means at least one file could not be written; wrong usage returns 2 above.
    return ok ? 0 : 1;
}
