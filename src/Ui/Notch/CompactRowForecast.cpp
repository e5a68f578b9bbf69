/*
 * Keeps prepared pictures in the order their contents are due and decides when another set is
 * worth drawing. A hit frees the pictures up to and including the one shown; a set dropped on a
 * miss without a hit lengthens the wait.
 */
#include "Ui/Notch/CompactRowForecast.h"

#include "Ui/Common/X11Strip.h"

#include <algorithm>

void CompactRowForecast::passChange()
{
    if (m_wait > 0) {
        --m_wait;
    }
}

// Asks again at 3 pictures left, before the set runs out.
bool CompactRowForecast::wantsMore() const { return m_wait == 0 && m_pictures.size() < LowPrepared; }

void CompactRowForecast::keep(const CompactRowContent &content, std::uint32_t picture)
{
    m_pictures.append({content, picture});
}

void CompactRowForecast::settle(const QRect &area, QPoint place, QWindow *window, qreal ratio)
{
    m_area = area;
    m_place = place;
    m_window = window;
    m_ratio = ratio;
}

qsizetype CompactRowForecast::find(const CompactRowContent &content) const
{
    const auto found = std::find_if(m_pictures.cbegin(), m_pictures.cend(),
                                    [&content](const auto &picture) { return picture.first == content; });
    return found == m_pictures.cend() ? -1 : found - m_pictures.cbegin();
}

void CompactRowForecast::shown(qsizetype index, X11Strip &strip)
{
    m_used = true;
    // A hit resets the doubling, so the next wasted set waits 1 change again.
    m_pause = 0;
    // The countdown only falls: neither this picture nor those before it show again.
    for (qsizetype i = 0; i <= index; ++i) {
        strip.drop(m_pictures.at(i).second);
    }
    strip.flush();
    m_pictures.remove(0, index + 1);
}

void CompactRowForecast::drop(X11Strip *strip, bool missed)
{
    if (m_pictures.isEmpty()) {
        return;
    }
    for (const auto &picture : std::as_const(m_pictures)) {
        // Without a strip the pictures are only forgotten here.
        if (strip) {
            strip->drop(picture.second);
        }
    }
    m_pictures.clear();
    if (missed && !m_used) {
        backOff();
    }
}

void CompactRowForecast::backOff()
{
    // Each forecast of no use doubles the wait for the next, up to a minute's ticks.
    m_pause = std::clamp(m_pause * 2, 1, 64);
    m_wait = m_pause;
}
