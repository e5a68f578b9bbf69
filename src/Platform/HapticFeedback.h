#pragma once

// Feedback patterns of a force-feedback trackpad.
enum class HapticPattern { generic, alignment, levelChange };

// The default haptic performer. Machines without the hardware do nothing.
class HapticFeedback
{
public:
    HapticFeedback() = default;
    virtual ~HapticFeedback() = default;
    HapticFeedback(const HapticFeedback &) = delete;
    HapticFeedback &operator=(const HapticFeedback &) = delete;

    // Performs the pattern at the system's default moment (the next screen update).
    virtual void perform(HapticPattern pattern) = 0;
    // Whether a pattern can be felt on this machine; where not, nothing offers haptics.
    virtual bool isAvailable() const = 0;
};
