/*
 * Turns a symbol name into a codepoint by bisecting a sorted table, then into a glyph of the icon
 * font, and draws that glyph centred in a rectangle. If the name, the glyph or the font is
 * missing, a placeholder is drawn instead. The font, its path and the per-size glyph caches live
 * in one process-wide state behind a mutex, and the file is read on first use. Images and icons go
 * through the same paint routine. Functions ending in Locked expect the caller to hold the mutex
 * already.
 */
#include "Ui/Common/Symbol.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QRawFont>

#include <algorithm>
#include <cmath>

namespace {

// Ordered by name (code-unit order) so lookups can bisect; the static_assert below keeps it so.
// Where the icon font has no exact counterpart the closest glyph stands in (the ligature column
// says which).
constexpr Symbol::Mapping kTable[] = {
    {"accessibility", "accessibility", 0xe84e},
    {"airdrop", "wifi_tethering", 0xe1e2},
    {"antenna.radiowaves.left.and.right", "cell_tower", 0xebba},
    {"antenna.radiowaves.left.and.right.slash", "sensors_off", 0xe51f},
    {"arrow.clockwise", "refresh", 0xe5d5},
    {"arrow.up.forward.app", "open_in_new", 0xe89e},
    {"backward.fill", "fast_rewind", 0xe020},
    {"battery.0percent", "battery_0_bar", 0xebdc},
    {"battery.100.bolt", "battery_charging_full", 0xe1a3},
    {"battery.100percent", "battery_full", 0xe1a4},
    {"battery.100percent.bolt", "battery_charging_full", 0xe1a3},
    {"battery.25percent", "battery_2_bar", 0xebe0},
    {"battery.50percent", "battery_3_bar", 0xebdd},
    {"battery.75percent", "battery_5_bar", 0xebd4},
    {"bell", "notifications_none", 0xe7f5},
    {"bell.badge", "notifications_active", 0xe7f7},
    {"bell.fill", "notifications", 0xe7f4},
    {"bolt", "bolt", 0xea0b},
    {"calendar", "calendar_today", 0xe935},
    {"calendar.badge.clock", "pending_actions", 0xf1bb},
    {"calendar.badge.exclamationmark", "event_busy", 0xe615},
    {"capsule.tophalf.filled", "web_asset", 0xe069},
    {"car.fill", "directions_car", 0xe531},
    {"checkmark", "check", 0xe5ca},
    {"checkmark.circle", "check_circle_outline", 0xe92d},
    {"chevron.left", "chevron_left", 0xe5cb},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"cloud", "cloud_queue", 0xe2c2},
    {"cloud.bolt.rain.fill", "thunderstorm", 0xebdb},
    {"cloud.drizzle.fill", "grain", 0xe3ea},
    {"cloud.fill", "cloud", 0xe2bd},
    {"cloud.fog.fill", "foggy", 0xe818},
    {"cloud.heavyrain.fill", "beach_access", 0xeb3e},
    {"cloud.moon.fill", "nights_stay", 0xea46},
    {"cloud.rain.fill", "water_drop", 0xe798},
    {"cloud.sleet.fill", "cloudy_snowing", 0xe810},
    {"cloud.snow.fill", "cloudy_snowing", 0xe810},
    {"cloud.sun", "filter_drama", 0xe3dd},
    {"cloud.sun.fill", "wb_cloudy", 0xe42d},
    {"display", "monitor", 0xef5b},
    {"doc", "description", 0xe873},
    {"dot.radiowaves.left.and.right", "sensors", 0xe51e},
    {"ellipsis", "more_horiz", 0xe5d3},
    {"ellipsis.circle", "pending", 0xef64},
    {"exclamationmark.circle", "error_outline", 0xe001},
    {"exclamationmark.triangle", "warning_amber", 0xf083},
    {"figure.walk", "directions_walk", 0xe536},
    {"folder", "folder", 0xe2c7},
    {"forward.fill", "fast_forward", 0xe01f},
    {"gearshape", "settings", 0xe8b8},
    {"hand.raised", "back_hand", 0xe764},
    {"headphones", "headphones", 0xf01f},
    {"hifispeaker", "speaker", 0xe32d},
    {"humidity", "water_drop", 0xe798},
    {"info.circle", "info_outline", 0xe88f},
    {"laptopcomputer", "laptop_mac", 0xe320},
    {"line.3.horizontal.decrease.circle", "filter_list", 0xe152},
    {"location", "near_me", 0xe569},
    {"lock.fill", "lock", 0xe897},
    {"lock.open.fill", "lock_open", 0xe898},
    {"mic.slash", "mic_off", 0xe02b},
    {"moon", "brightness_3", 0xe3a8},
    {"moon.fill", "dark_mode", 0xe51c},
    {"moon.stars.fill", "bedtime", 0xef44},
    {"music.note", "music_note", 0xe405},
    {"paintpalette", "palette", 0xe40a},
    {"pause.fill", "pause", 0xe034},
    {"play.fill", "play_arrow", 0xe037},
    {"play.rectangle", "slideshow", 0xe41b},
    {"plus", "add", 0xe145},
    {"rectangle.topthird.inset.filled", "web_asset", 0xe069},
    {"repeat", "repeat", 0xe040},
    {"repeat.1", "repeat_one", 0xe041},
    {"shuffle", "shuffle", 0xe043},
    {"slider.horizontal.3", "tune", 0xe429},
    {"sparkle", "auto_awesome", 0xe65f},
    {"speaker.slash", "volume_off", 0xe04f},
    {"speaker.slash.fill", "volume_off", 0xe04f},
    {"speaker.wave.2", "volume_up", 0xe050},
    {"speaker.wave.2.fill", "volume_up", 0xe050},
    {"square.and.arrow.up", "ios_share", 0xe6b8},
    {"square.stack.3d.up", "layers", 0xe53b},
    {"sun.max", "light_mode", 0xe518},
    {"sun.max.fill", "wb_sunny", 0xe430},
    {"sunrise.fill", "wb_twilight", 0xe1c6},
    {"sunset.fill", "wb_twighlight", 0xea02},
    {"thermometer.medium", "device_thermostat", 0xe1ff},
    {"timer", "timer", 0xe425},
    {"trash", "delete_outline", 0xe92e},
    {"tray", "inbox", 0xe156},
    {"tray.and.arrow.down", "move_to_inbox", 0xe168},
    {"tray.and.arrow.down.fill", "move_to_inbox", 0xe168},
    {"umbrella", "beach_access", 0xeb3e},
    {"umbrella.fill", "beach_access", 0xeb3e},
    {"video", "videocam", 0xe04b},
    {"wind", "air", 0xefd8},
    {"xmark", "close", 0xe5cd},
};

// Evaluated at compile time. Requiring strictly less also rejects a repeated name, which bisecting
// could not tell apart.
constexpr bool strictlyAscending()
{
    for (std::size_t i = 1; i < std::size(kTable); ++i) {
        if (!(kTable[i - 1].name < kTable[i].name))
            return false;
    }
    return true;
}
static_assert(strictlyAscending(), "symbol table must be sorted by name without duplicates");

// The result points into text without copying it, so the characters must outlive it; the table's
// string literals do.
QLatin1StringView latin1(std::string_view text) { return QLatin1StringView(text.data(), qsizetype(text.size())); }

// The loaded font, shared by the process: fonts are registered process-wide anyway, and loading
// the file once keeps painting cheap.
// One glyph of the symbol font at one size, with what placing it needs.
struct SymbolGlyph
{
    QRawFont raw;
    // Index 0 is the font's missing-glyph entry, so it doubles as the sign that there is nothing
    // to draw.
    quint32 index = 0;
    qreal advance = 0;
};

// The symbol font at the sizes the panel paints, with the glyphs drawn at each: sizing a raw
// font makes a new font engine, and a glyph's advance loads its outline, on every paint
// otherwise. Kept for the GUI thread only, where widgets paint, so no font engine is shared
// between threads.
struct SymbolSize
{
    QRawFont raw;
    // Keyed by codepoint, so names that share a glyph share an entry: "umbrella" and
    // "umbrella.fill" both use 0xeb3e.
    QHash<char32_t, SymbolGlyph> glyphs;
};

// Everything here is read and written with mutex held. The family serves callers that want a
// QFont, while raw is the master copy from which other sizes are derived.
struct FontState
{
    QMutex mutex;
    QString path = Symbol::defaultFontPath();
    // Records that loading was tried, not that it worked, so a bad file is read and warned about
    // once instead of on each paint.
    bool attempted = false;
    // Negative while no font is registered with the font database.
    int fontId = -1;
    QString family;
    QRawFont raw;
    QHash<qreal, SymbolSize> sizes;
};

FontState &fontState()
{
    static FontState state;
    return state;
}

// Call with the mutex held. The cached sizes must go too, because their glyph indexes and engines
// belong to the old font. Clearing attempted is what makes the next use load again.
void unloadLocked(FontState &state)
{
    if (state.fontId >= 0)
        QFontDatabase::removeApplicationFont(state.fontId);
    state.fontId = -1;
    state.family.clear();
    state.raw = QRawFont();
    state.sizes.clear();
    state.attempted = false;
}

// Call with the mutex held. The same bytes are loaded twice, as a raw font for drawing glyphs and
// as an application font so that a QFont can find it by family. Both must succeed; otherwise the
// state stays empty and symbols become placeholders.
void ensureLoadedLocked(FontState &state)
{
    if (state.attempted)
        return;
    state.attempted = true;

    QByteArray data;
    QFile file(state.path);
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();

    QRawFont raw;
    // The 24 is just a starting size; users of the font set their own on a copy.
    if (!data.isEmpty())
        raw.loadFromData(data, 24, QFont::PreferDefaultHinting);
    const int id = raw.isValid() ? QFontDatabase::addApplicationFontFromData(data) : -1;
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!raw.isValid() || families.isEmpty()) {
        // Undoes a registration that gave no family, since its id is not kept and could not be
        // removed later.
        if (id >= 0)
            QFontDatabase::removeApplicationFont(id);
        qWarning("Symbol font could not be loaded from \"%s\"; symbols are drawn as placeholders.",
                 qUtf8Printable(state.path));
        return;
    }
    state.fontId = id;
    state.family = families.first();
    state.raw = raw;
}

// A copy of the loaded raw font at the given size; invalid when the font did not load.
QRawFont rawFont(qreal pixelSize)
{
    FontState &state = fontState();
    QMutexLocker lock(&state.mutex);
    ensureLoadedLocked(state);
    // Resizing works on this copy, so the shared font keeps its own size.
    QRawFont raw = state.raw;
    if (raw.isValid())
        raw.setPixelSize(pixelSize);
    return raw;
}

// Works out index and advance without touching the shared state, so it needs no lock. An invalid
// font gives index 0, which callers treat as missing.
SymbolGlyph measureSymbolGlyph(const QRawFont &raw, char32_t code)
{
    SymbolGlyph glyph{raw, 0, 0};
    if (!raw.isValid())
        return glyph;
    const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&code, 1));
    // One codepoint should give exactly one index; any other count leaves 0 and leads to the
    // placeholder.
    if (indexes.size() == 1)
        glyph.index = indexes.first();
    if (glyph.index != 0) {
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{glyph.index});
        // Without a reported advance, the glyph is taken to be one em wide.
        glyph.advance = advances.isEmpty() ? raw.pixelSize() : advances.first().x();
    }
    return glyph;
}

// The glyph for code at pixelSize; its index is 0 when the font lacks it or did not load.
SymbolGlyph symbolGlyph(qreal pixelSize, char32_t code)
{
    // Before the application exists, or on another thread, a fresh font is made and nothing is
    // cached. This branch has to come before the lock below, because rawFont takes the same
    // non-recursive mutex itself.
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return measureSymbolGlyph(rawFont(pixelSize), code);
    FontState &state = fontState();
    QMutexLocker lock(&state.mutex);
    ensureLoadedLocked(state);
    auto size = state.sizes.find(pixelSize);
    // When 16 sizes are cached, a 17th empties the set and is stored alone. Clearing invalidates
    // the iterator, which is why the insert below assigns it anew.
    if (size == state.sizes.end()) {
        // A handful of sizes are in use at any time; an odd one out starts the set afresh.
        if (state.sizes.size() >= 16)
            state.sizes.clear();
        // The cache can become empty again after a clear or a change of font path; the static
        // initialiser still registers the routine just once.
        if (state.sizes.isEmpty()) {
            // Font engines go with the application, before the font database they come from.
            static bool once = [] {
                // The routine takes the mutex itself, which is fine because it runs at application
                // shutdown and not here, where the lock is held.
                qAddPostRoutine([] {
                    FontState &fonts = fontState();
                    QMutexLocker clearing(&fonts.mutex);
                    fonts.sizes.clear();
                });
                return true;
            }();
            Q_UNUSED(once);
        }
        QRawFont raw = state.raw;
        if (raw.isValid())
            raw.setPixelSize(pixelSize);
        // An invalid font is stored as well, so later paints at this size find the failed result
        // without measuring again.
        size = state.sizes.insert(pixelSize, SymbolSize{raw, {}});
    }
    auto glyph = size->glyphs.find(code);
    if (glyph == size->glyphs.end())
        glyph = size->glyphs.insert(code, measureSymbolGlyph(size->raw, code));
    // Returned by value, so the caller can go on using the glyph after the lock is released and
    // even after the cache is cleared.
    return *glyph;
}

// A positive pixelSize wins; otherwise the smaller side is used, so a 20 by 16 rectangle gives 16.
// The result can still be zero or negative for an empty rectangle, which callers check.
qreal emSize(const QRectF &rect, qreal pixelSize)
{
    return pixelSize > 0 ? pixelSize : std::min(rect.width(), rect.height());
}

// Keeps the name and colour rather than pixels, so each requested size is drawn from the glyph
// instead of being scaled.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(const QString &name, const QColor &color) : m_name(name), m_color(color) { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Scales the existing alpha, so a colour at 0.8 becomes 0.32 when disabled. Other modes,
        // and the on and off states, look the same.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        Symbol::paint(*painter, QRectF(rect), m_name, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it must be cleared before the symbol is drawn
        // over it.
        pixmap.fill(Qt::transparent);
        if (!size.isEmpty()) {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        return pixmap;
    }

    // The caller takes ownership of the copy.
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }

    QString key() const override { return QStringLiteral("Symbol"); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

std::optional<char32_t> Symbol::codepoint(QStringView name)
{
    const auto *end = std::end(kTable);
    const auto *it = std::lower_bound(std::begin(kTable), end, name, [](const Mapping &entry, QStringView key) {
        // True when the table entry sorts before the key; the comparison is written from the key's
        // side, hence the greater-than.
        return key.compare(latin1(entry.name)) > 0;
    });
    // The search returns the first entry not below name, which need not be a match: "bell.slash"
    // lands on "bolt" and must be rejected here.
    if (it == end || name.compare(latin1(it->name)) != 0)
        return std::nullopt;
    return it->codepoint;
}

std::span<const Symbol::Mapping> Symbol::table() { return std::span<const Mapping>(kTable); }

QStringList Symbol::names()
{
    QStringList result;
    result.reserve(qsizetype(std::size(kTable)));
    for (const Mapping &entry : kTable)
        result.append(latin1(entry.name));
    return result;
}

QString Symbol::defaultFontPath()
{
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

QString Symbol::fontPath()
{
    FontState &state = fontState();
    QMutexLocker lock(&state.mutex);
    return state.path;
}

void Symbol::setFontPath(const QString &path)
{
    FontState &state = fontState();
    QMutexLocker lock(&state.mutex);
    // Setting the same path again does nothing, so it does not retry a load that failed.
    if (path == state.path)
        return;
    unloadLocked(state);
    state.path = path;
}

// Asking triggers the load if it has not been tried yet. The size does not matter, as just
// validity is tested.
bool Symbol::fontLoaded() { return rawFont(24).isValid(); }

QFont Symbol::font(qreal pixelSize)
{
    QString family;
    {
        // The lock covers only the load and the copy of the family name; the inner block releases
        // it before the QFont is built.
        FontState &state = fontState();
        QMutexLocker lock(&state.mutex);
        ensureLoadedLocked(state);
        family = state.family;
    }
    QFont result = QGuiApplication::font();
    if (!family.isEmpty()) {
        result.setFamilies(QStringList{family});
        // A missing glyph must not be borrowed from a text font.
        result.setStyleStrategy(QFont::NoFontMerging);
    }
    // QFont takes whole, positive pixel sizes, so 13.5 becomes 14 and 0.3 becomes 1. The paint
    // routine uses raw fonts and keeps fractions.
    result.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return result;
}

void Symbol::paint(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color, qreal pixelSize)
{
    const qreal em = emSize(rect, pixelSize);
    // Written as a negation so that a NaN size is turned away too.
    if (!(em > 0))
        return;

    const std::optional<char32_t> code = codepoint(name);
    if (!code) {
        paintPlaceholder(painter, rect, color, pixelSize);
        return;
    }
    const SymbolGlyph glyph = symbolGlyph(em, *code);
    if (glyph.index == 0) {
        paintPlaceholder(painter, rect, color, pixelSize);
        return;
    }
    const QRawFont &raw = glyph.raw;

    // Centre the glyph's em square (advance wide, ascent plus descent high) rather than its ink,
    // so glyphs keep the optical placement the font designed.
    const qreal advance = glyph.advance;
    // The origin is the left end of the baseline. With a centre of (12, 12), advance 24, ascent 22
    // and descent 2 it is (0, 22), so the glyph's box runs from 0 to 24 both ways.
    const QPointF origin(rect.center().x() - advance / 2, rect.center().y() + (raw.ascent() - raw.descent()) / 2);

    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(QList<quint32>{glyph.index});
    // The run's single glyph sits at zero because drawGlyphRun adds the origin.
    run.setPositions(QList<QPointF>{QPointF()});

    painter.save();
    painter.setPen(color);
    painter.drawGlyphRun(origin, run);
    painter.restore();
}

void Symbol::paintPlaceholder(QPainter &painter, const QRectF &rect, const QColor &color, qreal pixelSize)
{
    const qreal em = emSize(rect, pixelSize);
    if (!(em > 0))
        return;
    // An em of 24 gives a side of 18, a stroke of 1.5, a corner radius of 3.6 and a question mark
    // 11 pixels high. The stroke does not go below 1, so small placeholders stay visible.
    const qreal side = em * 0.75;
    const qreal stroke = std::max<qreal>(1.0, side / 12);
    QRectF box(0, 0, side, side);
    box.moveCenter(rect.center());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving in by half a stroke keeps the outline inside the
    // box.
    const QRectF outline = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.drawRoundedRect(outline, side * 0.2, side * 0.2);
    QFont mark = QGuiApplication::font();
    mark.setPixelSize(std::max(1, int(std::lround(side * 0.6))));
    mark.setWeight(QFont::Bold);
    painter.setFont(mark);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
}

QImage Symbol::image(QStringView name, QSize size, const QColor &color, qreal devicePixelRatio)
{
    if (size.isEmpty() || !(devicePixelRatio > 0))
        return QImage();
    // Rounding up avoids cutting off a partial last pixel: 15 logical pixels at ratio 1.5 are
    // 22.5, so 23 are allocated.
    QImage result(
        QSize(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // Coordinates are logical here, since the image's device pixel ratio makes the painter scale
    // them.
    paint(painter, QRectF(QPointF(), QSizeF(size)), name, color);
    painter.end();
    return result;
}

QIcon Symbol::icon(QStringView name, const QColor &color)
{
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name.toString(), color));
}
