// Renders the application icon's drawing into the icon theme's fixed sizes at build time:
//   tessaryn-icon-render <icon.svg> <output folder> <name> <size>...
// writes <output folder>/<size>x<size>/apps/<name>.png for each size.
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

// Returns 2 for a wrong command line and 1 when reading or writing fails. Sizes are handled in
// order and the first failure stops the run, so icons written before it stay in place.
int main(int argc, char **argv)
{
    // The program's own name counts, so 5 means three fixed arguments and at least one size.
    if (argc < 5) {
        std::fprintf(stderr, "usage: tessaryn-icon-render <icon.svg> <output folder> <name> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tessaryn-icon-render: %s is not a drawing that can be read\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        // A text such as "48px" fails the conversion as a whole and is refused too.
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "tessaryn-icon-render: %s is not an icon size\n", argv[i]);
            return 2;
        }
        const QString sized = QStringLiteral("%1x%1/apps").arg(size);
        if (!QDir(folder).mkpath(sized)) {
            std::fprintf(stderr, "tessaryn-icon-render: cannot create %s\n", qPrintable(sized));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // The drawing may leave parts uncovered, and a new image's pixels are undefined.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is fitted to the full square, so one that is not square gets stretched.
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Painting has to end before the image is saved.
        painter.end();
        const QString path = QDir(folder).filePath(sized + u'/' + name + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "tessaryn-icon-render: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
