/*
 * Drives one opacity with a single reused animation, storing each step before the callback runs so
 * that it reads the new value.
 */
#include "Ui/Notch/SurfaceFade.h"

#include <QtCore/QVariantAnimation>

#include <algorithm>
#include <cmath>

SurfaceFade::SurfaceFade(QObject &owner, std::function<void()> changed) : m_animation(new QVariantAnimation(&owner))
{
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, &owner,
                     [this, changed = std::move(changed)](const QVariant &value) {
                         m_opacity = value.toDouble();
                         changed();
                     });
}

void SurfaceFade::fadeTo(double target, const std::optional<Animation> &motion, bool shown)
{
    m_target = target;
    m_animation->stop();
    // A jump never calls changed, so the caller must redraw by itself.
    if (!motion || !shown) {
        m_opacity = target;
        return;
    }
    // A fade reversed at 0.4 continues from 0.4.
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    // Seconds to whole milliseconds, at least 1: 0.25 gives 250.
    m_animation->setDuration(std::max(1, int(std::lround(motion->duration * 1000))));
    m_animation->setEasingCurve(motion->curve.easingCurve());
    m_animation->start();
}
