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

constexpr double BatteryGlyph = 13;

// A symbol drawn at a text size fills a little more than the letters' height.
double symbolBox(double pointSize) { return std::ceil(pointSize * 1.2); }

double lineWidth(const MivoCompactRow::Line &line, double textAdvance)
{
    const double symbol = line.symbol.isEmpty() ? 0 : symbolBox(line.font.pixelSize());
    const double text = line.text.isEmpty() ? 0 : textAdvance;
    const double spacing = line.symbol.isEmpty() || line.text.isEmpty() ? 0 : MivoCompactRow::LineSymbolSpacing;
    return symbol + spacing + text;
}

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
    Item item = barsItem(playing, false, color);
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

QSizeF MivoCompactRow::itemSize(const Item &item) const
{
    switch (item.kind) {
    case Item::Kind::symbol: {
        const double box = symbolBox(item.size);
        return QSizeF(box, box);
    }
    case Item::Kind::text: {
        const QFontMetricsF metrics(item.font);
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
            width = std::max(width, std::ceil(lineWidth(line, advance(line.text, line.font))));
            height += lineHeight(line);
        }
        if (item.lines.size() > 1) {
            height += item.lineSpacing * double(item.lines.size() - 1);
        }
        return QSizeF(width, height);
    }
    }
    return QSizeF();
}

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
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn over the panel's black body: no background of its own.
    setAttribute(Qt::WA_TranslucentBackground);
    placeChildren();
}

void MivoCompactRow::setContent(const Content &content)
{
    if (m_content == content) {
        return;
    }
    const Content previous = m_content;
    const Placed before = placed();
    const bool sameFrame = previous.layout == content.layout && previous.gap == content.gap
        && previous.topPadding == content.topPadding && previous.bottomPadding == content.bottomPadding
        && previous.leading.items.size() == content.leading.items.size()
        && previous.trailing.items.size() == content.trailing.items.size();
    if (sameFrame && keepsPlaces(previous, content)) {
        // Every item keeps its size, so every item keeps its place and the child views theirs.
        m_content = content;
    } else {
        for (Measured &measured : m_measured) {
            measured.kept = false;
        }
        m_content = content;
        m_placed.reset();
        placeChildren();
        placed();
        // Only the texts shown now stay measured.
        m_measured.removeIf([](const Measured &measured) { return !measured.kept; });
    }
    const Placed &after = placed();
    if (!sameFrame) {
        leaveOwnWindow();
        update();
        return;
    }
    // A countdown ticking beside the media redraws its own few points, not the whole row and the
    // panel beneath it.
    QRegion changed;
    const auto compare = [&changed](const Side &before, const Side &after, const QList<QRectF> &rectsBefore,
                                    const QList<QRectF> &rectsAfter) {
        const qsizetype count = std::min({after.items.size(), rectsBefore.size(), rectsAfter.size()});
        for (qsizetype i = 0; i < count; ++i) {
            if (!(before.items.at(i) == after.items.at(i)) || rectsBefore.at(i) != rectsAfter.at(i)) {
                changed += rectsBefore.at(i).toAlignedRect().adjusted(-1, -1, 1, 1);
                changed += rectsAfter.at(i).toAlignedRect().adjusted(-1, -1, 1, 1);
            }
        }
    };
    compare(previous.leading, content.leading, before.leading, after.leading);
    compare(previous.trailing, content.trailing, before.trailing, after.trailing);
    if (changed.isEmpty() || drawOnOwnWindow(changed.boundingRect())) {
        return;
    }
    leaveOwnWindow();
    update(changed);
}

bool MivoCompactRow::keepsPlaces(const Content &before, const Content &after)
{
    // Texts that change keep their item's size (a countdown's next second in even digits), and
    // nothing else changes: only the changed texts are measured, not the whole row again.
    const auto texts = [](const Item &item) {
        QList<std::pair<QString, QFont>> found;
        if (item.kind == Item::Kind::text) {
            found.append({item.text, item.font});
        }
        for (const Line &line : item.lines) {
            found.append({line.text, line.font});
        }
        return found;
    };
    QList<std::pair<QString, QFont>> replaced;
    for (const auto &[from, to] :
         {std::pair(&before.leading, &after.leading), std::pair(&before.trailing, &after.trailing)}) {
        if (from->spacing != to->spacing) {
            return false;
        }
        for (qsizetype i = 0; i < to->items.size(); ++i) {
            const Item &was = from->items.at(i);
            const Item &is = to->items.at(i);
            if (was == is) {
                continue;
            }
            if (was.kind != is.kind || !isFlexible(is) || was.lines.size() != is.lines.size()
                || was.lineSpacing != is.lineSpacing || itemSize(was) != itemSize(is)) {
                return false;
            }
            replaced.append(texts(was));
            const QList<std::pair<QString, QFont>> shown = texts(is);
            replaced.removeIf([&shown](const std::pair<QString, QFont> &text) { return shown.contains(text); });
        }
    }
    // The replaced texts' widths are not asked for again.
    m_measured.removeIf(
        [&replaced](const Measured &measured) { return replaced.contains(std::pair(measured.text, measured.font)); });
    return true;
}

void MivoCompactRow::setBackdrop(const std::optional<Backdrop> &backdrop)
{
    if (backdrop == m_backdrop) {
        return;
    }
    m_backdrop = backdrop;
    m_backdropCovers = QRect();
    // The next change shows on the own window again once it may.
    leaveOwnWindow();
}

bool MivoCompactRow::drawsOnOwnWindow() const { return m_strip && m_strip->isShown(); }

bool MivoCompactRow::drawOnOwnWindow(const QRect &changed)
{
    // Nothing but what the row draws itself may lie under the own window: a known opaque
    // backdrop all around, no child view (they draw themselves, the bars perhaps on windows of
    // their own), and all of it on screen as Qt's painting would be.
    const QRect area = m_ownArea.isNull() ? changed : m_ownArea.united(changed);
    QWidget *top = window();
    QWindow *handle = top->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 0;
    if (!m_backdrop || m_backdrop->color.alpha() != 255 || !handle || ratio < 1 || ratio != std::round(ratio)
        || !isVisible() || !updatesEnabled() || (!m_strip && !MivoX11Strip::available())) {
        return false;
    }
    // The backdrop's outline is a long path: an area inside one found clear of its edge is too.
    if (!m_backdropCovers.contains(area)) {
        const double margin = m_backdrop->margin;
        if (!m_backdrop->area.contains(QRectF(area).adjusted(-margin, -margin, margin, margin))) {
            return false;
        }
        m_backdropCovers = area;
    }
    if (!MivoViewTree::showsWhole(*this, area)) {
        return false;
    }
    for (const QObject *child : children()) {
        if (child->isWidgetType()) {
            const auto *view = static_cast<const QWidget *>(child);
            if (!view->isHidden() && view->geometry().intersects(area)) {
                return false;
            }
        }
    }
    const int scale = int(ratio);
    if (m_ownFrame.size() != area.size() * scale) {
        m_ownFrame = QImage(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
        m_ownFrame.setDevicePixelRatio(ratio);
    }
    m_ownFrame.fill(m_backdrop->color);
    {
        QPainter painter(&m_ownFrame);
        painter.translate(-area.topLeft());
        paintRow(painter, area);
    }
    if (!m_strip) {
        m_strip = new MivoX11Strip(this);
    }
    if (!m_strip->show(handle, mapTo(top, area.topLeft()) * scale, m_ownFrame)) {
        return false;
    }
    m_ownArea = area;
    followAncestors(true);
    return true;
}

void MivoCompactRow::leaveOwnWindow()
{
    if (m_ownArea.isNull()) {
        return;
    }
    // What Qt keeps beneath is the row as it last painted it, perhaps many changes ago. Its
    // repaint is asked for first, so it follows the own window's going at once.
    update(m_ownArea);
    m_ownArea = QRect();
    followAncestors(false);
    if (m_strip) {
        m_strip->hide();
    }
}

void MivoCompactRow::followAncestors(bool follow)
{
    QList<QPointer<QWidget>> chain;
    if (follow) {
        for (QWidget *view = parentWidget(); view && !view->isWindow(); view = view->parentWidget()) {
            chain.append(view);
        }
    }
    if (chain == m_followed) {
        return;
    }
    for (const QPointer<QWidget> &view : std::as_const(m_followed)) {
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
    return QWidget::eventFilter(watched, event);
}

QRectF MivoCompactRow::leadingRect() const
{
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
                size.setWidth(std::max(0.0, size.width() - excess * (flexible > 0 ? size.width() / flexible : 0)));
            } else {
                size.setWidth(size.width() + extra);
                extra = 0;
            }
        }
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
        const double w = std::max(0.0, std::min(size.width(), area.right() - x));
        rects.append(QRectF(x, area.center().y() - size.height() / 2, w, size.height()));
        x += size.width() + side.spacing;
    }
    return rects;
}

const MivoCompactRow::Placed &MivoCompactRow::placed() const
{
    // A hidden row is sized before its resize event arrives: the size itself says what holds.
    if (!m_placed || m_placed->size != size()) {
        Placed placed;
        placed.size = size();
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
        m_artwork->setInput(item.thumbnail, item.text.isEmpty() ? std::nullopt : std::optional(item.text));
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
    leaveOwnWindow();
    placeChildren();
}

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
            double x = trailing ? rect.right() - width : rect.left();
            if (!line.symbol.isEmpty()) {
                const double box = symbolBox(line.font.pixelSize());
                MivoSymbol::paint(painter, QRectF(x, y + (height - box) / 2, box, box), line.symbol, line.color, box);
                x += box + (line.text.isEmpty() ? 0 : LineSymbolSpacing);
            }
            if (!line.text.isEmpty()) {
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

void MivoCompactRow::paintRow(QPainter &painter, const QRect &dirty) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_content.layout == Content::Layout::below) {
        const QRectF area(0, m_content.topPadding, width(),
                          std::max(0.0, height() - m_content.topPadding - m_content.bottomPadding));
        paintSide(painter, m_content.leading, placed().leading, area, false, dirty);
        return;
    }
    paintSide(painter, m_content.leading, placed().leading, leadingRect(), false, dirty);
    paintSide(painter, m_content.trailing, placed().trailing, trailingRect(), true, dirty);
}

void MivoCompactRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintRow(painter, event->rect());
}
