#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

// Artwork decoded for the panel: an upright image of at most 256 pixels a side, premultiplied
// ARGB, and a light tint taken from the image's average colour (each component 0.35 to 1).
// Copies share the image; two thumbnails are equal when they hold the same decoded image.
struct ArtworkThumbnail
{
    QImage image;
    double red = 1;
    double green = 1;
    double blue = 1;

    bool operator==(const ArtworkThumbnail &other) const
    {
        return image.cacheKey() == other.image.cacheKey() && red == other.red && green == other.green
            && blue == other.blue;
    }

    // The tint as an opaque colour.
    QColor color() const { return QColor::fromRgbF(float(red), float(green), float(blue)); }
};
