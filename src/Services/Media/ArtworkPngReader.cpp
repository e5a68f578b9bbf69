#include "Services/Media/ArtworkPngReader.h"

#include <QtCore/QScopeGuard>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

// libpng buffers two rows of up to eight bytes a pixel: a row this wide keeps them within a few
// megabytes, where the pixel bound alone would allow a row of millions.
constexpr png_uint_32 MaximumWidth = 65536;

struct Input
{
    const QByteArray &bytes;
    qsizetype at = 0;
    const std::atomic_bool *cancelled = nullptr;
};

void readInput(png_structp png, png_bytep out, size_t length)
{
    auto *input = static_cast<Input *>(png_get_io_ptr(png));
    if ((input->cancelled && input->cancelled->load(std::memory_order_relaxed))
        || length > size_t(input->bytes.size() - input->at))
        png_error(png, "no more input");
    std::memcpy(out, input->bytes.constData() + input->at, length);
    input->at += qsizetype(length);
}

// A chunk libpng keeps in memory or inflates may be at most this long, inflated or not. Only the
// header, palette and transparency chunks are read, each a few hundred bytes at most.
constexpr png_alloc_size_t MaximumKeptChunk = 64 * 1024;

// Text, colour profiles, suggested palettes and chunks of kinds libpng does not know are passed
// over unread: libpng would otherwise inflate every compressed one (up to 8 MB each, a thousand
// of them) before the image's size is known, and none of them changes the pixels shown. Passing
// over costs a checksum of the bytes, as much as the file is long.
void skipAncillaryChunks(png_structp png)
{
    // A negative count covers every chunk libpng knows except those the image needs (header,
    // palette, transparency, data, end), and every unknown one.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Should a later libpng handle a kind not named here, it stores none of them
    // (1: no room), and inflates none past the bound.
    png_set_chunk_cache_max(png, 1);
    png_set_chunk_malloc_max(png, MaximumKeptChunk);
}

[[noreturn]] void failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warned(png_structp, png_const_charp) { }

struct Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;
};

// libpng leaves these two by longjmp on any error, so each sets its own jump point and holds
// nothing that needs destroying.
bool readHeader(png_structp png, png_infop info, qint64 maximumSourcePixels, Header &header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > MaximumWidth || qint64(width) * qint64(height) > maximumSourcePixels)
        return false;
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Eight-bit RGBA rows, whatever the file holds.
    png_set_scale_16(png);
    png_set_expand(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Interlaced passes are taken as they come, each pixel placed where it belongs, so no row
    // waits for later passes.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    header.width = width;
    header.height = height;
    header.interlaced = interlace != PNG_INTERLACE_NONE;
    header.alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    return true;
}

bool readRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Sums of premultiplied pixels over the area each target pixel covers. Along each axis a source
// pixel spans `target` units and a target pixel `source` units, so a source pixel falls into at
// most two target pixels and every target pixel weighs source width times source height.
class AreaAverage final
{
public:
    AreaAverage(QSize source, QSize target)
        : m_source(source),
          m_target(target),
          m_sums(size_t(target.width()) * size_t(target.height()) * 4, 0),
          m_line(size_t(target.width()) * 4, 0)
    {
    }

    // `count` pixels of source row y, the first at column `first`, each `step` columns apart.
    void addRow(qint64 y, const png_byte *rgba, qint64 count, qint64 first, qint64 step)
    {
        std::fill(m_line.begin(), m_line.end(), 0);
        const qint64 span = m_target.width();
        const qint64 cellWidth = m_source.width();
        qint64 start = first * span;
        qint64 cell = start / cellWidth;
        qint64 cellEnd = (cell + 1) * cellWidth;
        for (qint64 i = 0; i < count; ++i, start += step * span, rgba += 4) {
            while (start >= cellEnd) {
                ++cell;
                cellEnd += cellWidth;
            }
            const quint64 alpha = rgba[3];
            const quint64 pixel[4] = {rgba[0] * alpha, rgba[1] * alpha, rgba[2] * alpha, alpha * 255};
            const qint64 inFirst = std::min(span, cellEnd - start);
            quint64 *sum = m_line.data() + cell * 4;
            for (int c = 0; c < 4; ++c)
                sum[c] += pixel[c] * quint64(inFirst);
            if (inFirst < span) {
                for (int c = 0; c < 4; ++c)
                    sum[4 + c] += pixel[c] * quint64(span - inFirst);
            }
        }
        const qint64 rowSpan = m_target.height();
        const qint64 rowStart = y * rowSpan;
        const qint64 row = rowStart / m_source.height();
        const qint64 inFirst = std::min(rowSpan, (row + 1) * m_source.height() - rowStart);
        addLine(row, quint64(inFirst));
        if (inFirst < rowSpan)
            addLine(row + 1, quint64(rowSpan - inFirst));
    }

    QImage image(bool alpha) const
    {
        QImage image(m_target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (image.isNull())
            return image;
        const quint64 whole = quint64(m_source.width()) * quint64(m_source.height()) * 255;
        const auto mean = [whole](quint64 sum) { return int((sum + whole / 2) / whole); };
        for (int y = 0; y < m_target.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const quint64 *sum = m_sums.data() + size_t(y) * size_t(m_target.width()) * 4;
            for (int x = 0; x < m_target.width(); ++x, sum += 4)
                line[x] = qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), alpha ? mean(sum[3]) : 255);
        }
        return image;
    }

private:
    void addLine(qint64 row, quint64 weight)
    {
        quint64 *sum = m_sums.data() + size_t(row) * size_t(m_target.width()) * 4;
        for (const quint64 value : m_line)
            *sum++ += value * weight;
    }

    QSize m_source;
    QSize m_target;
    std::vector<quint64> m_sums;
    std::vector<quint64> m_line;
};

} // namespace

QImage ArtworkPngReader::read(const QByteArray &bytes, int maximumPixels, qint64 maximumSourcePixels,
                              const std::atomic_bool *cancelled)
{
    const auto stopped = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    if (bytes.isEmpty() || maximumPixels <= 0 || stopped())
        return QImage();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    if (!png)
        return QImage();
    png_infop info = png_create_info_struct(png);
    const auto destroy = qScopeGuard([&png, &info] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
    if (!info)
        return QImage();
    Input input{bytes, 0, cancelled};
    png_set_read_fn(png, &input, readInput);
    skipAncillaryChunks(png);
    Header header;
    if (!readHeader(png, info, maximumSourcePixels, header))
        return QImage();

    const QSize source(int(header.width), int(header.height));
    QSize target = source;
    if (std::max(source.width(), source.height()) > maximumPixels)
        target = source.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    AreaAverage average(source, target);
    std::vector<png_byte> row(size_t(header.width) * 4);
    for (int pass = 0; pass < (header.interlaced ? 7 : 1); ++pass) {
        const png_uint_32 rows = header.interlaced ? PNG_PASS_ROWS(header.height, pass) : header.height;
        const png_uint_32 columns = header.interlaced ? PNG_PASS_COLS(header.width, pass) : header.width;
        // libpng skips the passes an image too small has no pixels in.
        if (rows == 0 || columns == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            if (stopped() || !readRow(png, row.data()))
                return QImage();
            if (header.interlaced) {
                average.addRow(PNG_ROW_FROM_PASS_ROW(r, pass), row.data(), columns, PNG_PASS_START_COL(pass),
                               qint64(1) << PNG_PASS_COL_SHIFT(pass));
            } else {
                average.addRow(r, row.data(), columns, 0, 1);
            }
        }
    }
    return average.image(header.alpha);
}
