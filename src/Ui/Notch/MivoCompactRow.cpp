/*
 * Lays out and draws a row of small items, either split into two sides around a gap or as one
 * strip below it, and redraws as little as it can when the content changes. setContent() tries the
 * cheapest way first: a picture prepared ahead, then the changed rectangle on a small window of
 * the row's own, then a repaint through Qt. Measuring, child placement and painting share the
 * cached places and text widths, so new content that may move items has to void the places first.
 * Texts, symbols and the battery are painted here, while artwork and bars are child views. Moving,
 * resizing or hiding the row, or a view that holds it, gives the drawing back to Qt and discards
 * the prepared pictures.
 */
#include "Ui/Notch/MivoCompactRow.h"

#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoSymbol.h"
#include "Ui/Common/MivoViewTree.h"
#include "Ui/Common/MivoX11Strip.h"
#include "Ui/Media/LiveWaveformView.h"
#include "Ui/Media/MivoArtwork.h"
#include "Ui/Media/MivoAudioBars.h"
#include "Ui/System/MivoBatteryMark.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Measuring and painting both use this value, so the glyph fills exactly the place reserved for
// it.
constexpr double BatteryGlyph = 13;

// A symbol drawn at a text size fills a little more than the letters' height.
double symbolBox(double pointSize) { return std::ceil(pointSize * 1.2); }

// The caller passes the text's width so that it can come from the row's cache. The font has to be
// sized in pixels: QFont::pixelSize() returns -1 for one sized in points. At 13 pixels the
// symbol's box is ceil(15.6) = 16, and a text 30 wide gives 46 plus the spacing.
double lineWidth(const MivoCompactRow::Line &line, double textAdvance)
{
    const double symbol = line.symbol.isEmpty() ? 0 : symbolBox(line.font.pixelSize());
    const double text = line.text.isEmpty() ? 0 : textAdvance;
    // The spacing separates a symbol from a text, so a line with one of them alone has none.
    const double spacing = line.symbol.isEmpty() || line.text.isEmpty() ? 0 : MivoCompactRow::LineSymbolSpacing;
    return symbol + spacing + text;
}

// The font's height counts even when the text is empty, so a line keeps its height while its text
// comes and goes.
double lineHeight(const MivoCompactRow::Line &line)
{
    const double symbol = line.symbol.isEmpty() ? 0 : symbolBox(line.font.pixelSize());
    return std::max(symbol, QFontMetricsF(line.font).height());
}

// `advance` is the text's own width in the font, measured already.
void drawText(QPainter &painter, const QRectF &rect, const QString &text, double advance, const QFont &font,
              const QColor &color, Qt::Alignment alignment)
{
    // A text that fits with room to spare (the text engine counts in 64ths of a pixel) is what
    // cutting it would return: it is not measured once more to find that out.
    const double room = rect.width() + 0.5;
    // For a rect 40 wide the room is 40.5, and a text up to 40.484375 is drawn uncut. U+009C
    // separates the length variants of a Qt string, so a text holding it has to go through
    // elidedText(), which picks one.
    const bool fits = advance <= room - 1.0 / 64 && !text.contains(QChar(0x9c));
    const QString shown = fits ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, room);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// --- Items

MivoCompactRow::Item MivoCompactRow::Item::symbolItem(const QString &symbol, const QColor &color, double pointSize)
{
    Item item;
    item.kind = Kind::symbol;
    item.symbol = symbol;
    item.color = color;
    // For a symbol this is a text size, not the side of its box: itemSize() turns 13 into a box of
    // 16.
    item.size = pointSize;
    return item;
}

MivoCompactRow::Item MivoCompactRow::Item::textItem(const QString &text, const QFont &font, const QColor &color)
{
    Item item;
    item.kind = Kind::text;
    item.text = text;
    item.font = font;
    item.color = color;
    return item;
}

MivoCompactRow::Item MivoCompactRow::Item::artworkItem(const std::optional<MivoArtworkThumbnail> &thumbnail,
                                                       const QString &source, double size, double radius,
                                                       bool reduceMotion, bool systemReduceMotion)
{
    Item item;
    item.kind = Kind::artwork;
    item.thumbnail = thumbnail;
    // The artwork's source travels in the text field. Code that collects texts therefore has to
    // look at the kind first, as itemTexts() does, or it would take the source for a text on show.
    item.text = source;
    item.size = size;
    item.radius = radius;
    item.reduceMotion = reduceMotion;
    item.systemReduceMotion = systemReduceMotion;
    return item;
}

MivoCompactRow::Item MivoCompactRow::Item::barsItem(bool playing, bool reduceMotion, const QColor &color)
{
    Item item;
    item.kind = Kind::bars;
    item.playing = playing;
    item.reduceMotion = reduceMotion;
    item.color = color;
    return item;
}

MivoCompactRow::Item MivoCompactRow::Item::waveformItem(WaveformPanel &waveform, bool playing, const QColor &color)
{
    // A waveform shares the bars kind and is told apart by its panel pointer alone. Reduced motion
    // is left false because placeChildren() gives the waveform view just the playing state and the
    // color.
    Item item = barsItem(playing, false, color);
    // The item keeps the address without owning the panel, so the panel has to outlive the
    // contents that refer to it and the view built on it.
    item.waveform = &waveform;
    return item;
}

MivoCompactRow::Item MivoCompactRow::Item::batteryItem(int percent, bool charging)
{
    Item item;
    item.kind = Kind::battery;
    item.percent = percent;
    item.charging = charging;
    return item;
}

MivoCompactRow::Item MivoCompactRow::Item::linesItem(const QList<Line> &lines, double spacing)
{
    Item item;
    item.kind = Kind::lines;
    item.lines = lines;
    item.lineSpacing = spacing;
    return item;
}

// Although const, this fills the cache of widths, looking for an equal text in an equal font
// before measuring. Each width asked for is marked as kept, and setContent() relies on those marks
// to tell which entries the new content still uses.
qreal MivoCompactRow::advance(const QString &text, const QFont &font) const
{
    for (Measured &measured : m_measured) {
        if (measured.text == text && measured.font == font) {
            measured.kept = true;
            return measured.advance;
        }
    }
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    m_measured.append(Measured{text, font, advance, true});
    return advance;
}

// Gives the size an item would like, before itemRects() shares out the room. keepsPlaces()
// compares these sizes to decide whether a change can leave the layout alone.
QSizeF MivoCompactRow::itemSize(const Item &item) const
{
    switch (item.kind) {
    case Item::Kind::symbol: {
        const double box = symbolBox(item.size);
        return QSizeF(box, box);
    }
    case Item::Kind::text: {
        const QFontMetricsF metrics(item.font);
        // Rounding up hides differences below a pixel, so texts of 30.2 and 30.7 both take 31. An
        // empty text has no width but still has its font's height.
        return QSizeF(item.text.isEmpty() ? 0 : std::ceil(advance(item.text, item.font)), metrics.height());
    }
    case Item::Kind::artwork:
        return QSizeF(item.size, item.size);
    case Item::Kind::bars:
        if (item.waveform)
            return QSizeF(LiveWaveformView::Width, LiveWaveformView::Height);
        return QSizeF(MivoAudioBars::Width, MivoAudioBars::Height);
    case Item::Kind::battery:
        return QSizeF(BatteryGlyph, BatteryGlyph);
    case Item::Kind::lines: {
        double width = 0;
        double height = 0;
        for (const Line &line : item.lines) {
            // The widest line sets the item's width, with each line rounded up on its own, while
            // the heights add up.
            width = std::max(width, std::ceil(lineWidth(line, advance(line.text, line.font))));
            height += lineHeight(line);
        }
        // Without this check an item with no lines would subtract one spacing and get a negative
        // height.
        if (item.lines.size() > 1) {
            height += item.lineSpacing * double(item.lines.size() - 1);
        }
        return QSizeF(width, height);
    }
    }
    return QSizeF();
}

// Flexible items can be cut with an ellipsis, so itemRects() narrows or widens these and leaves
// the others at their own size.
bool MivoCompactRow::isFlexible(const Item &item)
{
    return item.kind == Item::Kind::text || item.kind == Item::Kind::lines;
}

// --- Row

MivoCompactRow::MivoCompactRow(const Content &content, const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent),
      m_content(content),
      m_clock(clock),
      m_scheduler(scheduler)
{
    // Mouse events pass through to whatever lies beneath the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn over the panel's black body: no background of its own.
    setAttribute(Qt::WA_TranslucentBackground);
    placeChildren();
}

void MivoCompactRow::setContent(const Content &content)
{
    // Equal content returns before the wait below is counted down, so the wait runs in real
    // changes, not in calls.
    if (m_content == content) {
        return;
    }
    if (m_prepared.wait > 0) {
        --m_prepared.wait;
    }
    // On success showPrepared() has already updated the content, the cached widths and the own
    // area, so nothing is left to do here.
    if (showPrepared(content)) {
        return;
    }
    // A content that none foresaw: the forecast failed.
    dropPrepared(true);
    const Content previous = m_content;
    // This has to be a copy taken before the content changes: placed() returns a reference into
    // m_placed, which the longer path below resets, and changedArea() still needs the old places
    // afterwards.
    const Placed before = placed();
    const bool frame = sameFrame(previous, content);
    if (frame && keepsPlaces(previous, content)) {
        // Every item keeps its size, so every item keeps its place and the child views theirs.
        forgetReplaced(previous, content);
        m_content = content;
    } else {
        // Clear the marks first and let the new layout set them again through advance(). What is
        // still unmarked afterwards belongs to texts that are gone.
        for (Measured &measured : m_measured) {
            measured.kept = false;
        }
        m_content = content;
        // placed() checks just the size for itself, so without this reset new content in a row of
        // the same size would keep the old places.
        m_placed.reset();
        placeChildren();
        placed();
        // Only the texts shown now stay measured.
        m_measured.removeIf([](const Measured &measured) { return !measured.kept; });
    }
    if (!frame) {
        // The own window has to go before the repaint, or it would go on covering part of the row
        // with the old content.
        leaveOwnWindow();
        update();
        return;
    }
    // A countdown ticking beside the media redraws its own few points, not the whole row and the
    // panel beneath it.
    const QRect changed = changedArea(previous, content, before, placed());
    // The area can be empty although the contents differ: a new spacing on a side with one item
    // moves nothing. Otherwise the own window is tried first, and Qt repaints when it can't be
    // used.
    if (changed.isEmpty() || drawOnOwnWindow(changed)) {
        return;
    }
    leaveOwnWindow();
    update(changed);
}

// Tells whether the old and new items can be compared pair by pair. Spacing and the items
// themselves are left out on purpose: changedArea() finds their effect by comparing items and
// rectangles.
bool MivoCompactRow::sameFrame(const Content &before, const Content &after)
{
    return before.layout == after.layout && before.gap == after.gap && before.topPadding == after.topPadding
        && before.bottomPadding == after.bottomPadding && before.leading.items.size() == after.leading.items.size()
        && before.trailing.items.size() == after.trailing.items.size();
}

QRect MivoCompactRow::changedArea(const Content &before, const Content &after, const Placed &placesBefore,
                                  const Placed &placesAfter)
{
    QRect changed;
    const auto compare = [&changed](const Side &before, const Side &after, const QList<QRectF> &rectsBefore,
                                    const QList<QRectF> &rectsAfter) {
        // The item counts match by sameFrame(), but the rectangles can be fewer: below the notch
        // the trailing side has none, so changes there add no area.
        const qsizetype count = std::min({after.items.size(), rectsBefore.size(), rectsAfter.size()});
        for (qsizetype i = 0; i < count; ++i) {
            if (!(before.items.at(i) == after.items.at(i)) || rectsBefore.at(i) != rectsAfter.at(i)) {
                // Both the old and the new place count, so that a moved item is also wiped from
                // where it was. The rectangle grows to whole pixels and then by one for
                // antialiased edges: x from 10.4 to 30.6 becomes 10 to 31, then 9 to 32.
                changed |= rectsBefore.at(i).toAlignedRect().adjusted(-1, -1, 1, 1);
                changed |= rectsAfter.at(i).toAlignedRect().adjusted(-1, -1, 1, 1);
            }
        }
    };
    compare(before.leading, after.leading, placesBefore.leading, placesAfter.leading);
    compare(before.trailing, after.trailing, placesBefore.trailing, placesAfter.trailing);
    return changed;
}

namespace {

// The texts an item shows, each in its font.
QList<std::pair<QString, QFont>> itemTexts(const MivoCompactRow::Item &item)
{
    QList<std::pair<QString, QFont>> found;
    // The kind is checked because artwork items use the same field for their source.
    if (item.kind == MivoCompactRow::Item::Kind::text) {
        found.append({item.text, item.font});
    }
    for (const MivoCompactRow::Line &line : item.lines) {
        found.append({line.text, line.font});
    }
    return found;
}

} // namespace

bool MivoCompactRow::keepsPlaces(const Content &before, const Content &after) const
{
    // Texts that change keep their item's size (a countdown's next second in even digits), and
    // nothing else changes: only the changed texts are measured, not the whole row again.
    for (const auto &[from, to] :
         {std::pair(&before.leading, &after.leading), std::pair(&before.trailing, &after.trailing)}) {
        if (from->spacing != to->spacing || from->items.size() != to->items.size()) {
            return false;
        }
        for (qsizetype i = 0; i < to->items.size(); ++i) {
            const Item &was = from->items.at(i);
            const Item &is = to->items.at(i);
            if (was == is) {
                continue;
            }
            // A symbol, battery, bars or artwork item that changed fails here even at an equal
            // size, since placeChildren() is what passes new input to the child views. Measuring
            // the new text also puts its width in the cache, ready for painting.
            if (was.kind != is.kind || !isFlexible(is) || was.lines.size() != is.lines.size()
                || was.lineSpacing != is.lineSpacing || itemSize(was) != itemSize(is)) {
                return false;
            }
        }
    }
    return true;
}

// Has to run while the old content is still at hand. Going from "0:42" to "0:41" drops the width
// of "0:42", so a countdown doesn't make the cache grow with every tick.
void MivoCompactRow::forgetReplaced(const Content &before, const Content &after)
{
    // The replaced texts' widths are not asked for again.
    QList<std::pair<QString, QFont>> replaced;
    for (const auto &[from, to] :
         {std::pair(&before.leading, &after.leading), std::pair(&before.trailing, &after.trailing)}) {
        const qsizetype count = std::min(from->items.size(), to->items.size());
        for (qsizetype i = 0; i < count; ++i) {
            if (from->items.at(i) == to->items.at(i)) {
                continue;
            }
            replaced.append(itemTexts(from->items.at(i)));
            const QList<std::pair<QString, QFont>> shown = itemTexts(to->items.at(i));
            // A line that stays the same inside a changed item keeps its width. Should another
            // item still show a dropped text, advance() simply measures it again.
            replaced.removeIf([&shown](const std::pair<QString, QFont> &text) { return shown.contains(text); });
        }
    }
    if (replaced.isEmpty()) {
        return;
    }
    m_measured.removeIf(
        [&replaced](const Measured &measured) { return replaced.contains(std::pair(measured.text, measured.font)); });
}

void MivoCompactRow::setBackdrop(const std::optional<Backdrop> &backdrop)
{
    if (backdrop == m_backdrop) {
        return;
    }
    m_backdrop = backdrop;
    // This remembers an area already found inside the old outline, which says nothing about the
    // new one.
    m_backdropCovers = QRect();
    // The next change shows on the own window again once it may.
    leaveOwnWindow();
}

// The strip object stays after it is hidden, so its existence alone doesn't mean that it is on
// screen.
bool MivoCompactRow::drawsOnOwnWindow() const { return m_strip && m_strip->isShown(); }

// Returns the window handle to draw over, or null when a condition fails, in which case the caller
// leaves the drawing to Qt. A handle also guarantees that m_backdrop is set, which
// renderOwnFrame() depends on.
QWindow *MivoCompactRow::ownWindowHost(const QRect &area)
{
    // Nothing but what the row draws itself may lie under the own window: a known opaque
    // backdrop all around, no child view (they draw themselves, the bars perhaps on windows of
    // their own), and all of it on screen as Qt's painting would be.
    QWindow *handle = window()->windowHandle();
    // Without a handle the ratio is 0 and fails the check below. Whole ratios are required because
    // sizes and places are multiplied by int(ratio): 1.5 would be cut to 1 and the picture would
    // come out too small.
    const qreal ratio = handle ? handle->devicePixelRatio() : 0;
    if (!m_backdrop || m_backdrop->color.alpha() != 255 || !handle || ratio < 1 || ratio != std::round(ratio)
        || !isVisible() || !updatesEnabled() || (!m_strip && !MivoX11Strip::available())) {
        return nullptr;
    }
    // The backdrop's outline is a long path: an area inside one found clear of its edge is too.
    if (!m_backdropCovers.contains(area)) {
        const double margin = m_backdrop->margin;
        // The area must stay clear of the outline by the margin on every side. With a margin of 2,
        // an area 40 by 16 needs 44 by 20 inside it.
        if (!m_backdrop->area.contains(QRectF(area).adjusted(-margin, -margin, margin, margin))) {
            return nullptr;
        }
        m_backdropCovers = area;
    }
    if (!MivoViewTree::showsWhole(*this, area)) {
        return nullptr;
    }
    for (const QObject *child : children()) {
        if (child->isWidgetType()) {
            const auto *view = static_cast<const QWidget *>(child);
            // A child's geometry is in the row's coordinates, as the area is, so the two can be
            // compared directly.
            if (!view->isHidden() && view->geometry().intersects(area)) {
                return nullptr;
            }
        }
    }
    return handle;
}

// Draws one area of the row into an image for the strip. The places used are those of the shown
// content, so any other content passed in must first have passed keepsPlaces().
void MivoCompactRow::renderOwnFrame(QImage &frame, const Content &content, const QRect &area, qreal ratio) const
{
    // The image is counted in device pixels: an area of 40 by 16 at a ratio of 2 needs 80 by 32.
    // Setting the ratio on the image lets the painting below go on in the row's own units.
    const QSize size = area.size() * int(ratio);
    if (frame.size() != size) {
        frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    frame.setDevicePixelRatio(ratio);
    // The opaque fill wipes what a reused image held before and gives the text the same ground as
    // the panel around it.
    frame.fill(m_backdrop->color);
    QPainter painter(&frame);
    // Moves the area's corner to the image's origin, so items can be painted at their usual places
    // in the row.
    painter.translate(-area.topLeft());
    paintRow(painter, content, placed(), area);
}

bool MivoCompactRow::drawOnOwnWindow(const QRect &changed)
{
    // The area can grow but not shrink while the own window is used: what Qt painted under earlier
    // changes is out of date and has to stay covered.
    const QRect area = m_ownArea.isNull() ? changed : m_ownArea.united(changed);
    QWindow *handle = ownWindowHost(area);
    if (!handle) {
        return false;
    }
    const qreal ratio = handle->devicePixelRatio();
    renderOwnFrame(m_ownFrame, m_content, area, ratio);
    if (!m_strip) {
        m_strip = new MivoX11Strip(this);
    }
    // The place is relative to the top-level window and in device pixels. On failure m_ownArea
    // keeps its old value, so that leaveOwnWindow() still repaints what was covered.
    if (!m_strip->show(handle, mapTo(window(), area.topLeft()) * int(ratio), m_ownFrame)) {
        return false;
    }
    m_ownArea = area;
    followAncestors(true);
    return true;
}

// True when few pictures are left and no wait is running, so a caller can ask this before working
// out the coming contents for prepare().
bool MivoCompactRow::wantsUpcoming() const
{
    return drawsOnOwnWindow() && m_prepared.wait == 0 && m_prepared.pictures.size() < LowPrepared;
}

void MivoCompactRow::prepare(const QList<Content> &upcoming)
{
    if (!drawsOnOwnWindow() || m_ownArea.isNull()) {
        return;
    }
    // What is left is drawn again with the rest: every picture covers one area.
    dropPrepared(false);
    // Each batch starts as unused; if none of its pictures is shown before a miss, dropPrepared()
    // makes the next batch wait.
    m_prepared.used = false;
    // Measuring the coming texts adds nothing to what the row keeps measured.
    const QList<Measured> measured = m_measured;
    const Placed &places = placed();
    QList<const Content *> coming;
    QRect area = m_ownArea;
    for (const Content &next : upcoming) {
        if (coming.size() >= MostPrepared) {
            break;
        }
        // Each content is compared with the one on show, not with the one before it. Those that
        // would move an item are skipped, as their pictures couldn't be drawn with the present
        // places.
        if (next == m_content || !sameFrame(m_content, next) || !keepsPlaces(m_content, next)) {
            continue;
        }
        // The area starts from the own area and takes in every accepted change, so any one picture
        // can replace any other without uncovering something stale.
        area |= changedArea(m_content, next, places, places);
        coming.append(&next);
    }
    QWindow *handle = coming.isEmpty() ? nullptr : ownWindowHost(area);
    if (handle) {
        const qreal ratio = handle->devicePixelRatio();
        QImage frame;
        for (const Content *next : std::as_const(coming)) {
            renderOwnFrame(frame, *next, area, ratio);
            const std::uint32_t picture = m_strip->keep(frame);
            // Zero means that the picture wasn't kept. Those stored before it are still used.
            if (!picture) {
                break;
            }
            m_prepared.pictures.append({*next, picture});
        }
        m_strip->flush();
        // The pictures are only right for this area, place, window and ratio, so these are stored
        // for showPrepared() to check.
        m_prepared.area = area;
        m_prepared.place = mapTo(window(), area.topLeft()) * int(ratio);
        m_prepared.window = handle;
        m_prepared.ratio = ratio;
    }
    // Put the cache back as it was, since keepsPlaces() and the drawing added the widths of texts
    // that aren't on show yet.
    m_measured = measured;
    if (m_prepared.pictures.isEmpty()) {
        // A forecast with nothing to draw is one of no use: the next waits.
        backOff();
    }
}

bool MivoCompactRow::showPrepared(const Content &content)
{
    // Any picture may match, not just the first, so a skipped tick still finds its own.
    const auto found = std::find_if(m_prepared.pictures.cbegin(), m_prepared.pictures.cend(),
                                    [&content](const auto &picture) { return picture.first == content; });
    if (found == m_prepared.pictures.cend()) {
        return false;
    }
    QWindow *handle = window()->windowHandle();
    // If the row has moved, the window or its ratio has changed, or the strip refuses, nothing has
    // been altered yet and setContent() goes on along the normal path.
    if (!drawsOnOwnWindow() || !handle || handle != m_prepared.window || handle->devicePixelRatio() != m_prepared.ratio
        || !isVisible() || !updatesEnabled()
        || mapTo(window(), m_prepared.area.topLeft()) * int(m_prepared.ratio) != m_prepared.place
        || !m_strip->showKept(found->second, m_prepared.place)) {
        return false;
    }
    // The old content is needed to find the replaced texts, so this comes before the assignment.
    // The places stay valid because prepare() took in just contents that keep them.
    forgetReplaced(m_content, content);
    m_content = content;
    m_ownArea = m_prepared.area;
    m_prepared.used = true;
    m_prepared.pause = 0;
    // The countdown only falls: neither this picture nor those before it show again.
    const qsizetype shown = found - m_prepared.pictures.cbegin();
    // With pictures for 0:41, 0:40 and 0:39, showing 0:40 drops the first two and leaves 0:39.
    for (qsizetype i = 0; i <= shown; ++i) {
        m_strip->drop(m_prepared.pictures.at(i).second);
    }
    m_strip->flush();
    m_prepared.pictures.remove(0, shown + 1);
    return true;
}

// Frees the pictures left over. A miss lengthens the wait only if no picture of the batch was ever
// shown; callers that merely tidy up pass false.
void MivoCompactRow::dropPrepared(bool missed)
{
    if (m_prepared.pictures.isEmpty()) {
        return;
    }
    for (const auto &picture : std::as_const(m_prepared.pictures)) {
        if (m_strip) {
            m_strip->drop(picture.second);
        }
    }
    m_prepared.pictures.clear();
    if (missed && !m_prepared.used) {
        backOff();
    }
}

void MivoCompactRow::backOff()
{
    // Each forecast of no use doubles the wait for the next, up to a minute's ticks.
    m_prepared.pause = std::clamp(m_prepared.pause * 2, 1, 64);
    // Misses in a row give waits of 1, 2, 4 and so on up to 64. setContent() takes one off for
    // each changed content, and showing a prepared picture sets the pause back to 0.
    m_prepared.wait = m_prepared.pause;
}

// Can be called at any time: a null own area means that there is nothing to give back beyond the
// prepared pictures.
void MivoCompactRow::leaveOwnWindow()
{
    dropPrepared(false);
    if (m_ownArea.isNull()) {
        return;
    }
    // What Qt keeps beneath is the row as it last painted it, perhaps many changes ago. Its
    // repaint is asked for first, so it follows the own window's going at once.
    update(m_ownArea);
    m_ownArea = QRect();
    followAncestors(false);
    if (m_strip) {
        // The strip is hidden rather than deleted, so the next small change can use it again.
        m_strip->hide();
    }
}

void MivoCompactRow::followAncestors(bool follow)
{
    QList<QPointer<QWidget>> chain;
    if (follow) {
        // The walk stops before the top-level window because the strip's place is relative to it:
        // moving the window leaves that place as it was, while moving a view in between doesn't.
        for (QWidget *view = parentWidget(); view && !view->isWindow(); view = view->parentWidget()) {
            chain.append(view);
        }
    }
    // This runs after each drawing on the own window, so an unchanged chain returns without
    // touching the filters.
    if (chain == m_followed) {
        return;
    }
    for (const QPointer<QWidget> &view : std::as_const(m_followed)) {
        // A view may have been destroyed since, which leaves its pointer null.
        if (view) {
            view->removeEventFilter(this);
        }
    }
    m_followed = chain;
    for (const QPointer<QWidget> &view : std::as_const(m_followed)) {
        view->installEventFilter(this);
    }
}

bool MivoCompactRow::eventFilter(QObject *watched, QEvent *event)
{
    // The own window stays where it was put: a view moving the row takes the row back to Qt.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::ParentChange:
        leaveOwnWindow();
        break;
    default:
        break;
    }
    // The event is passed on, so the watched view still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

QRectF MivoCompactRow::leadingRect() const
{
    // A row 300 wide with a gap of 180 has sides of 60, the trailing one starting at 240. A gap
    // wider than the row leaves both sides with no width.
    const double side = std::max(0.0, (width() - m_content.gap) / 2);
    return QRectF(0, 0, side, height());
}

QRectF MivoCompactRow::gapRect() const
{
    const QRectF leading = leadingRect();
    return QRectF(leading.right(), 0, m_content.gap, height());
}

QRectF MivoCompactRow::trailingRect() const
{
    const QRectF leading = leadingRect();
    return QRectF(gapRect().right(), 0, leading.width(), height());
}

// Places one side's items in a row, centered vertically. It starts from their own sizes and then
// lets the flexible ones take up what is missing or, below the notch, what is left over.
QList<QRectF> MivoCompactRow::itemRects(const Side &side, const QRectF &area, bool trailing) const
{
    QList<QSizeF> sizes;
    double total = 0;
    double flexible = 0;
    for (const Item &item : side.items) {
        sizes.append(itemSize(item));
        total += sizes.last().width();
        if (isFlexible(item)) {
            flexible += sizes.last().width();
        }
    }
    if (side.items.size() > 1) {
        total += side.spacing * double(side.items.size() - 1);
    }
    const bool fills = m_content.layout == Content::Layout::below;
    // Short of room the texts give up width; below the notch they also take what is left over.
    const double excess = total - area.width();
    if (excess > 0 || fills) {
        double extra = -excess;
        for (qsizetype i = 0; i < side.items.size(); ++i) {
            if (!isFlexible(side.items.at(i))) {
                continue;
            }
            QSizeF &size = sizes[i];
            if (excess > 0) {
                // Each text gives up width in proportion to its own. With 100 of room, a spacing
                // of 6, an icon of 20 and texts of 60 and 40, the total is 132; the texts lose
                // 19.2 and 12.8 of the excess 32 and the row fits exactly.
                size.setWidth(std::max(0.0, size.width() - excess * (flexible > 0 ? size.width() / flexible : 0)));
            } else {
                size.setWidth(size.width() + extra);
                // The first flexible item takes all the room left over, which pushes the items
                // after it to the far edge.
                extra = 0;
            }
        }
        // Added up afresh because the texts may not have absorbed the whole difference: a side
        // without flexible items keeps its excess.
        total = 0;
        for (const QSizeF &size : sizes) {
            total += size.width();
        }
        if (sizes.size() > 1) {
            total += side.spacing * double(sizes.size() - 1);
        }
    }
    QList<QRectF> rects;
    double x = trailing ? area.right() - total : area.left();
    for (const QSizeF &size : sizes) {
        // The width is cut at the area's right edge, but x moves on by the full size, so an item
        // that starts beyond the edge gets a width of 0.
        const double w = std::max(0.0, std::min(size.width(), area.right() - x));
        rects.append(QRectF(x, area.center().y() - size.height() / 2, w, size.height()));
        x += size.width() + side.spacing;
    }
    return rects;
}

// The reference holds until the size changes or the places are reset, so a caller that changes the
// content has to copy it first.
const MivoCompactRow::Placed &MivoCompactRow::placed() const
{
    // A hidden row is sized before its resize event arrives: the size itself says what holds.
    if (!m_placed || m_placed->size != size()) {
        Placed placed;
        placed.size = size();
        // Below the notch only the leading side is laid out. The trailing list stays empty, and
        // painting and child placement skip its items by checking the list's length.
        if (m_content.layout == Content::Layout::below) {
            const QRectF area(0, m_content.topPadding, width(),
                              std::max(0.0, height() - m_content.topPadding - m_content.bottomPadding));
            placed.leading = itemRects(m_content.leading, area, false);
        } else {
            placed.leading = itemRects(m_content.leading, leadingRect(), false);
            placed.trailing = itemRects(m_content.trailing, trailingRect(), true);
        }
        m_placed = std::move(placed);
    }
    return *m_placed;
}

QList<QRectF> MivoCompactRow::leadingItemRects() const { return placed().leading; }

QList<QRectF> MivoCompactRow::trailingItemRects() const { return placed().trailing; }

void MivoCompactRow::placeChildren()
{
    // The first item of a kind on either side gets the child view; without one it goes.
    const auto find = [this](Item::Kind kind) -> std::optional<std::pair<const Item *, QRectF>> {
        const auto search = [kind](const Side &side,
                                   const QList<QRectF> &rects) -> std::optional<std::pair<const Item *, QRectF>> {
            for (qsizetype i = 0; i < side.items.size() && i < rects.size(); ++i) {
                if (side.items.at(i).kind == kind)
                    return std::pair(&side.items.at(i), rects.at(i));
            }
            return std::nullopt;
        };
        if (auto found = search(m_content.leading, leadingItemRects()))
            return found;
        return search(m_content.trailing, trailingItemRects());
    };
    const auto bars = find(Item::Kind::bars);
    if (bars && bars->first->waveform) {
        // A waveform view belongs to the panel it was built with, so another panel needs a new
        // view.
        if (m_waveform && &m_waveform->panel() != bars->first->waveform) {
            delete m_waveform;
            m_waveform = nullptr;
        }
        if (!m_waveform)
            m_waveform = new LiveWaveformView(*bars->first->waveform, bars->first->playing, bars->first->color, this);
        m_waveform->configure(bars->first->playing, bars->first->color);
        m_waveform->setGeometry(bars->second.toAlignedRect());
        m_waveform->show();
    } else if (m_waveform) {
        delete m_waveform;
        m_waveform = nullptr;
    }
    // Bars and waveform exclude each other: one branch creates its view while the other deletes
    // the one left from before.
    if (bars && !bars->first->waveform) {
        if (!m_bars)
            m_bars = new MivoAudioBars(m_clock, m_scheduler, this);
        m_bars->configure(bars->first->playing, bars->first->reduceMotion, bars->first->color);
        m_bars->setGeometry(bars->second.toAlignedRect());
        m_bars->show();
    } else if (m_bars) {
        delete m_bars;
        m_bars = nullptr;
    }
    if (const auto artwork = find(Item::Kind::artwork)) {
        const Item &item = *artwork->first;
        if (!m_artwork)
            m_artwork = new MivoArtwork(item.size, item.radius, this);
        m_artwork->setGeometrySize(item.size, item.radius);
        m_artwork->setReduceMotion(item.reduceMotion);
        m_artwork->setSystemReduceMotion(item.systemReduceMotion);
        // An item without a source has an empty text, which is handed on as no source at all.
        m_artwork->setInput(item.thumbnail, item.text.isEmpty() ? std::nullopt : std::optional(item.text));
        // Just the position is set here, as setGeometrySize() has already been given the size.
        m_artwork->move(artwork->second.toAlignedRect().topLeft());
        m_artwork->show();
    } else if (m_artwork) {
        delete m_artwork;
        m_artwork = nullptr;
    }
}

void MivoCompactRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The own area was worked out for the old size, so it goes before the children are placed
    // anew. The places need no reset, since placed() notices the new size.
    leaveOwnWindow();
    placeChildren();
}

// The event filter watches just the views that hold the row, so the row's own moves and hiding are
// handled in its own events.
void MivoCompactRow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    leaveOwnWindow();
}

void MivoCompactRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    leaveOwnWindow();
}

void MivoCompactRow::paintItem(QPainter &painter, const Item &item, const QRectF &rect, bool trailing) const
{
    switch (item.kind) {
    case Item::Kind::symbol:
        MivoSymbol::paint(painter, rect, item.symbol, item.color, rect.height());
        return;
    case Item::Kind::text:
        drawText(painter, rect, item.text, advance(item.text, item.font), item.font, item.color, Qt::AlignLeft);
        return;
    case Item::Kind::artwork:
        return; // a child view, so it can cross-fade
    case Item::Kind::bars:
        return; // a child view, so it can pulse
    case Item::Kind::battery:
        MivoSymbol::paint(painter, rect, MivoBatteryMark::symbolName(item.percent, item.charging),
                          MivoBatteryMark::color(item.percent, item.charging), BatteryGlyph);
        return;
    case Item::Kind::lines: {
        double y = rect.top();
        for (const Line &line : item.lines) {
            const double height = lineHeight(line);
            const double textAdvance = line.text.isEmpty() ? 0 : advance(line.text, line.font);
            const double width = std::min(rect.width(), lineWidth(line, textAdvance));
            // On the trailing side each line is aligned to the right by itself: in an item 60
            // wide, a line of 35 starts 25 from the left. A line too wide for the item starts at
            // the left edge and its text is cut.
            double x = trailing ? rect.right() - width : rect.left();
            if (!line.symbol.isEmpty()) {
                const double box = symbolBox(line.font.pixelSize());
                MivoSymbol::paint(painter, QRectF(x, y + (height - box) / 2, box, box), line.symbol, line.color, box);
                x += box + (line.text.isEmpty() ? 0 : LineSymbolSpacing);
            }
            if (!line.text.isEmpty()) {
                // The text gets what is left after the symbol, down to nothing, and drawText()
                // shortens it to fit.
                drawText(painter, QRectF(x, y, std::max(0.0, rect.right() - x), height), line.text, textAdvance,
                         line.font, line.color, Qt::AlignLeft);
            }
            y += height + item.lineSpacing;
        }
        return;
    }
    }
}

void MivoCompactRow::paintSide(QPainter &painter, const Side &side, const QList<QRectF> &rects, const QRectF &area,
                               bool trailing, const QRect &dirty) const
{
    if (!area.intersects(QRectF(dirty))) {
        return;
    }
    painter.save();
    // Each part is clipped to its own side, so nothing ever reaches over the notch.
    painter.setClipRect(area);
    for (qsizetype i = 0; i < side.items.size() && i < rects.size(); ++i) {
        // A child redrawing (the pulsing bars) leaves the row's other items as they are; a pixel
        // of margin keeps antialiased edges.
        if (rects.at(i).adjusted(-1, -1, 1, 1).intersects(QRectF(dirty))) {
            paintItem(painter, side.items.at(i), rects.at(i), trailing);
        }
    }
    painter.restore();
}

// Serves both Qt's painting and the images for the own window, so content and places are passed in
// instead of being read from the members.
void MivoCompactRow::paintRow(QPainter &painter, const Content &content, const Placed &places, const QRect &dirty) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (content.layout == Content::Layout::below) {
        const QRectF area(0, content.topPadding, width(),
                          std::max(0.0, height() - content.topPadding - content.bottomPadding));
        paintSide(painter, content.leading, places.leading, area, false, dirty);
        return;
    }
    // The sides follow the shown content's gap, which every content painted here shares.
    paintSide(painter, content.leading, places.leading, leadingRect(), false, dirty);
    paintSide(painter, content.trailing, places.trailing, trailingRect(), true, dirty);
}

// Qt asks for this when a part is exposed or updated. Changes shown on the own window don't come
// through here until leaveOwnWindow() requests the repaint.
void MivoCompactRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintRow(painter, m_content, placed(), event->rect());
}
