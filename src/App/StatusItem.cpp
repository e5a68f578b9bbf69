#include "App/StatusItem.h"

#include "Base/BundleInfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusServiceWatcher>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cmath>
#include <optional>

namespace {

const QString SymbolResource = QStringLiteral(":/icons/tessaryn-symbolic.svg");

// The mean colour of an image's outermost pixels: where the symbol leaves the panel showing.
std::optional<QColor> ringColour(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.width() < 3 || rgb.height() < 3)
        return std::nullopt;
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (x >= 1 && y >= 1 && x < rgb.width() - 1 && y < rgb.height() - 1)
                continue;
            const QRgb pixel = rgb.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    }
    return QColor(int(red / count), int(green / count), int(blue / count));
}

// Draws the symbol in the ink that stands out on whatever is behind it. Painted into the tray's
// embedded window (XEmbed), it reads the panel's pixels around the symbol; asked for a plain
// image (a StatusNotifierItem host), it follows the desktop's palette; the host recolours the
// themed symbol where it knows it.
class StatusSymbolEngine final : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QColor ink = StatusItem::inkOn(panelBehind(painter, rect));
        painter->drawImage(rect, StatusItem::symbol(rect.size(), ink, ratio));
        // A tray that composes translucent icons itself may not have drawn its panel yet when the
        // symbol is first drawn: look once more a moment later, and again only while the answer
        // changes.
        auto *widget = dynamic_cast<QWidget *>(painter->device());
        if (widget && (ink != m_ink || widget != m_paintedOn)) {
            m_ink = ink;
            m_paintedOn = widget;
            QTimer::singleShot(RecheckDelay, widget, qOverload<>(&QWidget::update));
        }
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return QPixmap::fromImage(StatusItem::symbol(size, StatusItem::inkOn(paletteWindow())));
    }

    QIconEngine *clone() const override { return new StatusSymbolEngine; }
    QString key() const override { return QStringLiteral("StatusSymbol"); }

    QString iconName() override
    {
        // Named only where the theme has it, so that a host never looks for a missing name.
        const QString name = StatusItem::symbolicIconName();
        return QIcon::hasThemeIcon(name) ? name : QString();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

private:
    static constexpr std::chrono::milliseconds RecheckDelay{400};

    // What the last look found, and in which of the tray's windows.
    QColor m_ink;
    QPointer<QWidget> m_paintedOn;

    static QColor paletteWindow() { return QGuiApplication::palette().color(QPalette::Window); }

    static QColor panelBehind(QPainter *painter, const QRect &rect)
    {
        const auto *widget = dynamic_cast<const QWidget *>(painter->device());
        QScreen *screen = widget ? widget->screen() : nullptr;
        if (!widget || !screen || !widget->isWindow() || !widget->windowHandle())
            return paletteWindow();
        // The toolkit has just drawn the panel's background into the embedded window's buffer,
        // under where the symbol goes: read it there. A tray with translucent icons leaves that
        // clear; the screen under the window then shows the panel instead.
        QPaintEngine *engine = painter->paintEngine();
        QPaintDevice *target = engine ? engine->paintDevice() : nullptr;
        if (target && target->devType() == QInternal::Image) {
            const auto &buffer = *static_cast<const QImage *>(target);
            const QRect area =
                painter->deviceTransform().mapRect(QRectF(rect)).toAlignedRect().intersected(buffer.rect());
            const QImage under = buffer.copy(area);
            if (!under.isNull() && (!under.hasAlphaChannel() || qAlpha(under.pixel(0, 0)) == 0xff))
                return ringColour(under).value_or(paletteWindow());
        }
        const QPoint origin = widget->mapToGlobal(rect.topLeft()) - screen->geometry().topLeft();
        const QImage shown = screen->grabWindow(0, origin.x(), origin.y(), rect.width(), rect.height()).toImage();
        return ringColour(shown).value_or(paletteWindow());
    }
};

} // namespace

StatusItem::StatusItem(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(QString::fromLatin1(WatcherService), bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            m_hostPresent = true;
            make();
        });
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { m_hostPresent = false; });
        // Asked after the watch began, so that a host registering in between is not missed.
        m_hostPresent = bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(WatcherService));
    }
    // Only an X11 tray can come without a StatusNotifierItem host; the toolkit watches for it.
    if (m_hostPresent || QGuiApplication::platformName() == QLatin1StringView("xcb"))
        make();
}

bool StatusItem::isShown() const
{
    if (!m_icon || m_hidden)
        return false;
    return m_hostPresent || QSystemTrayIcon::isSystemTrayAvailable();
}

StatusItem::~StatusItem() { delete m_icon; }

void StatusItem::make()
{
    if (m_icon || m_hidden)
        return;
    m_icon = new QSystemTrayIcon(QIcon(new StatusSymbolEngine), this);
    m_icon->setToolTip(QStringLiteral("Tessaryn"));
    m_icon->setContextMenu(m_menu);
    // A status item opens its menu on a plain click too, not only on the secondary button.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(QCursor::pos());
    });
    m_icon->show();
}

void StatusItem::hide()
{
    m_hidden = true;
    if (m_icon)
        m_icon->hide();
}

QString StatusItem::symbolicIconName()
{
    return BundleInfo::fromBuild().bundleIdentifier() + QStringLiteral("-symbolic");
}

QColor StatusItem::inkOn(const QColor &panel)
{
    // Relative luminance in sRGB: a mid-grey panel counts as light.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(panel.redF()) + 0.7152 * linear(panel.greenF())
        + 0.0722 * linear(panel.blueF());
    return luminance < 0.18 ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x24, 0x24, 0x24);
}

QImage StatusItem::symbol(QSize size, const QColor &ink, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(SymbolResource);
    // Square and centred, with a little room around it as tray symbols have.
    const qreal side = std::min(size.width(), size.height()) * 0.86;
    renderer.render(&painter, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(), QSizeF(size)), ink);
    painter.end();
    return image;
}
