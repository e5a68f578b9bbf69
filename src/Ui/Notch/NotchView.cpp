#include "Ui/Notch/NotchView.h"

#include "Models/MivoPreferences.h"
#include "Store/MivoStore.h"
#include "Ui/Notch/MivoNotchCutout.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Notch/MivoCompactHUD.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr double MinimumWidth = 160;
constexpr double MinimumHeight = 32;
constexpr double ExpandedMinimumRadius = 24;

double largest(std::initializer_list<double> values) { return std::max(values); }

} // namespace

NotchView::NotchView(MivoStore &store, std::optional<QSizeF> cutout, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_cutout(cutout)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    connect(&m_store, &MivoStore::hudChanged, this, &NotchView::refresh);
    connect(&m_store, &MivoStore::isExpandedChanged, this, &NotchView::refresh);
    connect(&m_store, &MivoStore::preferencesChanged, this, &NotchView::refresh);
    connect(&m_store, &MivoStore::physicalNotchWidthChanged, this, &NotchView::refresh);
    connect(&m_store, &MivoStore::physicalNotchHeightChanged, this, &NotchView::refresh);
    refresh();
}

NotchView::~NotchView() = default;

QSizeF NotchView::presentationCutout(const MivoStore &store, std::optional<QSizeF> physical)
{
    const QSizeF size = physical.value_or(QSizeF(store.physicalNotchWidth(), store.physicalNotchHeight()));
    return MivoNotchCutout::resolve(size, store.preferences());
}

QSizeF NotchView::desiredSize(const MivoStore &store, std::optional<QSizeF> cutout, std::optional<bool> expanded)
{
    const MivoPreferences &p = store.preferences();
    const QSizeF c = presentationCutout(store, cutout);
    const double cw = c.width();
    const double ch = c.height();
    const double w0 = std::max(p.notchWidth, MinimumWidth);
    const double h0 = largest({p.notchHeight, ch, MinimumHeight});
    // Width terms that apply only around a real or simulated cut-out.
    const auto around = [cw](double extra) { return cw > 0 ? cw + extra : 0.0; };

    if (expanded.value_or(store.isExpanded())) {
        const double width = largest({w0, cw + 80, 440});
        double extra = 260; // files, timer, or no tab at all
        if (const std::optional<MivoTab> tab = store.visibleTab()) {
            switch (*tab) {
            case MivoTab::media:
                extra = p.expandedLayout == QLatin1StringView("duo") ? 240 : 205;
                break;
            case MivoTab::calendar:
                extra = 235;
                break;
            case MivoTab::files:
            case MivoTab::timer:
                break;
            }
        }
        return QSizeF(width, std::max(h0, ch + extra));
    }
    if (store.hud()) {
        return QSizeF(largest({w0, 310, around(240)}), std::max(h0, 40.0));
    }
    if (store.showsMediaPeek()) {
        return QSizeF(largest({w0, cw + 80, 360}), std::max(h0, ch + 56));
    }
    switch (store.compactActivity()) {
    case MivoCompactActivity::media:
        if (store.isCompactActivityVisible(MivoCompactActivity::timer)
            || store.isCompactActivityVisible(MivoCompactActivity::calendar)) {
            return QSizeF(largest({w0, 300, around(220)}), h0);
        }
        return QSizeF(largest({w0, 250, around(140)}), h0);
    case MivoCompactActivity::calendar:
        return QSizeF(largest({w0, 300, around(200)}), h0);
    case MivoCompactActivity::timer:
        return QSizeF(largest({w0, 250, around(145)}), h0);
    case MivoCompactActivity::clock:
        break;
    }
    return QSizeF(std::max(w0, around(160)), h0);
}

MivoNotchShape NotchView::surfaceShape() const
{
    const double radius = m_store.preferences().cornerRadius;
    MivoNotchShape shape;
    shape.radius = m_store.isExpanded() ? std::max(radius, ExpandedMinimumRadius) : radius;
    shape.floating = presentationCutout(m_store, m_cutout).height() <= 0;
    return shape;
}

MivoCompactHUD *NotchView::compactHUD() const { return m_hud && !m_hud->isHidden() ? m_hud : nullptr; }

void NotchView::refresh()
{
    const std::optional<MivoHUD> &hud = m_store.hud();
    if (hud && !m_store.isExpanded()) {
        const QColor accent = MivoNotchStyle::accent(m_store.preferences().accent);
        const double gap = presentationCutout(m_store, m_cutout).width();
        if (!m_hud) {
            m_hud = new MivoCompactHUD(*hud, accent, gap, this);
        } else {
            m_hud->setHUD(*hud);
            m_hud->setAccent(accent);
            m_hud->setCenterGap(gap);
        }
        placeHUD();
        m_hud->show();
    } else if (m_hud) {
        m_hud->hide();
    }
    update();
}

void NotchView::placeHUD()
{
    if (!m_hud) {
        return;
    }
    const int padding = static_cast<int>(HUDPadding);
    m_hud->setGeometry(QRect(padding, 0, std::max(0, width() - 2 * padding), height()));
}

void NotchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHUD();
}

void NotchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(surfaceShape().path(QRectF(rect())), Qt::black);
}
