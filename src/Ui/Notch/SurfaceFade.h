#pragma once

#include "Ui/Notch/NotchMotion.h"

#include <functional>
#include <optional>

class QObject;
class QVariantAnimation;

// The opacity of the notch panel's whole surface, faded by the motion rules: 0 while the compact
// panel hides for being idle, 1 otherwise.
//
// Main thread only; its animation is a child of the owner, stopped with the owner's others.
class SurfaceFade final
{
public:
    // changed: the opacity moved on during a fade.
    SurfaceFade(QObject &owner, std::function<void()> changed);

    // The opacity as drawn now.
    double opacity() const { return m_opacity; }
    double target() const { return m_target; }
    // Fades to target by motion; jumps there without one or while the surface is not shown.
    void fadeTo(double target, const std::optional<Animation> &motion, bool shown);

private:
    double m_opacity = 1;
    double m_target = 1;
    QVariantAnimation *m_animation = nullptr;
};
