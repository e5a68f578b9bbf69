#pragma once

#include "Models/Preferences.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

// The accent colours the user can choose; the preference "accent" stores the raw value. The
// settings window, the About page and the onboarding take their tint from it.
class PreferenceAccent final
{
public:
    using Case = Accent;

    PreferenceAccent() = delete;

    static QList<Case> allCases();
    static QString rawValue(Case accent);
    // Exactly the five raw values, case-sensitive; none for any other text.
    static std::optional<Case> fromRawValue(const QString &text);
    static QColor color(Case accent);
    // The colour of the stored text's case, or the system accent for any other text, so a damaged
    // value never fails.
    static QColor color(const QString &stored);
    // The desktop's accent: the highlight of the application's palette.
    static QColor systemAccent();
};
