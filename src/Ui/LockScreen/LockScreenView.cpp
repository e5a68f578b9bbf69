/*
 * Builds the lock-screen widget: a scrolling column of media, calendar, weather and system rows
 * over a painted surface. apply() runs at construction and on each change of preferences; it
 * compares a Rows snapshot with the last one and calls rebuild() only when they differ, while the
 * weather and surface styles are changed in place. Resizing, moving, showing and compositor
 * changes lead to updateWindowShape(), which fits the window's shape to the surface.
 */
#include "Ui/LockScreen/LockScreenView.h"

#include "Platform/Workspace.h"
#include "Store/Store.h"
#include "Ui/Common/ClearScroll.h"
#include "Ui/Common/CompositorWatch.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/LockScreen/LockCalendarSection.h"
#include "Ui/LockScreen/LockSurfaceStyle.h"
#include "Ui/LockScreen/LockSystemSection.h"
#include "Ui/LockScreen/LockWeatherContent.h"
#include "Ui/LockScreen/LockWeatherSection.h"
#include "Ui/Media/MediaSurface.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ColumnInset = 18;
constexpr int RowSpacing = 14;
constexpr int MiddleSpacing = 18;

} // namespace

// The framed column: paints the widget surface behind the scrolling rows.
class LockScreenView::Frame final : public QWidget
{
public:
    explicit Frame(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

    // Painting reads this at the next paint event, so whoever changes it must also call update(),
    // as apply() does.
    QString style;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        LockSurfaceStyle::paint(painter, QRectF(rect()), style);
    }
};

// Collects the preferences that decide which rows exist or that are handed to a row's constructor,
// so a change in one of them needs new widgets. The weather and surface styles are left out on
// purpose: apply() can change those on the existing widgets, and adding them here would rebuild
// the column and lose its scroll position.
LockScreenView::Rows LockScreenView::Rows::from(const Preferences &preferences)
{
    Rows rows;
    rows.media = preferences.enableMedia;
    rows.calendar = preferences.enableCalendar;
    rows.weather = preferences.enableWeather;
    rows.battery = preferences.enableBattery;
    rows.focus = preferences.enableFocus;
    rows.bluetooth = preferences.enableBluetooth;
    rows.showPrivateContent = preferences.showLockScreenPrivateContent;
    rows.showPlaybackIndicator = preferences.showPlaybackIndicator;
    rows.showLiveWaveform = preferences.showLiveWaveform;
    rows.musicColorAccent = preferences.musicColorAccent;
    rows.reduceMotion = preferences.reduceMotion;
    return rows;
}

LockScreenView::LockScreenView(Store &store, WeatherReadings &weather, const Clock &clock, Scheduler &scheduler,
                               Workspace *workspace, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_weatherReadings(weather),
      m_clock(clock),
      m_scheduler(scheduler),
      m_workspace(workspace)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Tessaryn widgets"));

    // Placed by resizeEvent(): as tall as the view, at most MaximumWidth wide, centred.
    m_frame = new Frame(this);

    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_frame);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars stay hidden, and the resizable setting below lets the column take the width of the
    // frame.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    frameLayout->addWidget(m_scroll);

    m_column = new QWidget;
    m_column->setAttribute(Qt::WA_TranslucentBackground);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(ColumnInset, ColumnInset, ColumnInset, ColumnInset);
    m_columnLayout->setSpacing(RowSpacing);
    ClearScroll::setContent(m_scroll, m_column);

    connect(&m_store, &Store::preferencesChanged, this, &LockScreenView::apply);
    if (m_workspace) {
        connect(m_workspace, &Workspace::accessibilityDisplayOptionsDidChange, this, [this] {
            // Tested when the notice arrives, because rebuild() replaces the weather section and
            // leaves the pointer null while that row is off.
            if (m_weather)
                m_weather->setSystemReduceMotion(systemReducesMotion());
        });
    }
    // Comes last, because it uses the frame, the column layout and the scroll area made above.
    apply(m_store.preferences());
}

LockScreenView::~LockScreenView() = default;

bool LockScreenView::event(QEvent *event)
{
    // A compositor that starts or stops changes what the window's clear pixels show.
    if (event->type() == CompositorWatch::changeEvent())
        updateWindowShape();
    return QWidget::event(event);
}

void LockScreenView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = std::min(width(), MaximumWidth);
    // When the view is wider than MaximumWidth, the spare width is split evenly between the two
    // sides.
    m_frame->setGeometry((width() - w) / 2, 0, w, height());
    // The shape is computed from the frame's geometry, so this has to follow the line that sets
    // it.
    updateWindowShape();
}

void LockScreenView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // updateWindowShape() does nothing while the view is hidden, so sizes set before the first
    // show take effect on the window here.
    updateWindowShape();
}

void LockScreenView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The view's position inside its window is part of the shape, so a move matters even when the
    // size stays the same.
    updateWindowShape();
}

void LockScreenView::updateWindowShape()
{
    QWidget *top = window();
    if (!top || !isVisible())
        return;
    // The window is as wide as the panel; only the rounded surface is meant to show.
    const QRegion surface = WindowShaper::region(LockSurfaceStyle::shape(QRectF(m_frame->geometry())));
    // The frame's geometry is relative to this view, while the shape must be relative to the
    // window. With the view at x = 10 in the window and the frame at x = 20 in the view, the
    // region starts at 30.
    m_shaper.apply(top, surface.translated(mapTo(top, QPoint(0, 0))));
}

QSize LockScreenView::sizeHint() const { return QSize(MaximumWidth, m_frame->sizeHint().height()); }

QWidget *LockScreenView::surface() const { return m_frame; }

QString LockScreenView::surfaceStyle() const { return m_frame->style; }

// Without a workspace the answer is false, and motion then depends on the preferences alone.
bool LockScreenView::systemReducesMotion() const { return m_workspace && m_workspace->shouldReduceMotion(); }

void LockScreenView::apply(const Preferences &preferences)
{
    const Rows rows = Rows::from(preferences);
    // rebuild() stores the new snapshot in m_rows, so the next change that leaves these values
    // alone keeps the widgets.
    if (rows != m_rows)
        rebuild(preferences);

    const WeatherStyle style = LockWeatherContent::style(preferences.weatherStyle);
    // After a rebuild the section already has this style; the call matters when only the weather
    // style or motion has changed.
    if (m_weather)
        m_weather->setStyle(style, LockWeatherContent::motion(preferences));
    // Compared first, so that unrelated preference changes cause no repaint.
    if (m_frame->style != preferences.nowPlayingStyle) {
        m_frame->style = preferences.nowPlayingStyle;
        m_frame->update();
    }
}

void LockScreenView::rebuild(const Preferences &preferences)
{
    const Rows rows = Rows::from(preferences);
    m_rows = rows;
    LayoutRows::clear(m_columnLayout);
    // The old rows go with the cleared layout, and a row that is now off is not made again. Null
    // is what apply() and the accessibility notice test for, so a pointer left over here would be
    // used after its widget had gone.
    m_media = nullptr;
    m_middleRow = nullptr;
    m_calendar = nullptr;
    m_weather = nullptr;
    m_system = nullptr;

    if (rows.media) {
        // The indicator, waveform, accent and motion settings are given only at construction,
        // which is why Rows carries them.
        m_media = new MediaSurface(m_store.mediaPanel(), m_store.systemPanel(), m_store.waveformPanel(),
                                   rows.showPlaybackIndicator, rows.showLiveWaveform, false, true,
                                   rows.musicColorAccent, rows.reduceMotion, m_column);
        // The system's own motion setting is passed separately from the preference given to the
        // constructor.
        m_media->setSystemReduceMotion(systemReducesMotion());
        m_columnLayout->addWidget(m_media);
    }
    // Calendar and weather share one row. Equal stretch factors divide its width between them, and
    // either one alone takes all of it.
    if (rows.calendar || rows.weather) {
        m_middleRow = new QWidget(m_column);
        m_middleRow->setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(m_middleRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(MiddleSpacing);
        if (rows.calendar) {
            // The section follows the calendar panel by itself, but its private-content setting is
            // fixed for its lifetime; switching it goes through a rebuild.
            m_calendar = new LockCalendarSection(m_store.calendarPanel(), rows.showPrivateContent, m_clock, m_scheduler,
                                                 m_middleRow);
            row->addWidget(m_calendar, 1, Qt::AlignTop);
        }
        if (rows.weather) {
            m_weather = new LockWeatherSection(m_weatherReadings, LockWeatherContent::style(preferences.weatherStyle),
                                               LockWeatherContent::motion(preferences), m_clock, m_scheduler,
                                               m_middleRow);
            m_weather->setSystemReduceMotion(systemReducesMotion());
            row->addWidget(m_weather, 1, Qt::AlignTop);
        }
        m_columnLayout->addWidget(m_middleRow);
    }
    // One section serves all three, so it is made when at least one is on and is told which ones
    // to show.
    if (rows.battery || rows.focus || rows.bluetooth) {
        m_system = new LockSystemSection(m_store.systemPanel(), rows.battery, rows.focus, rows.bluetooth, m_column);
        m_columnLayout->addWidget(m_system);
    }
    // Takes up the spare height, so that a few short rows stay at the top and are not spread over
    // the column.
    m_columnLayout->addStretch(1);

    // Children of a visible column are shown later unless told now.
    for (QWidget *row : {static_cast<QWidget *>(m_media), m_middleRow, static_cast<QWidget *>(m_system)}) {
        if (row)
            row->show();
    }
    // The old scroll offset belonged to rows that no longer exist, so the new column starts at its
    // top.
    m_scroll->verticalScrollBar()->setValue(0);
}
