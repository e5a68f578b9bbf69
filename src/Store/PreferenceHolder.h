#pragma once

#include "Models/Preferences.h"

#include <QtCore/QString>

#include <optional>

// The preferences record in force and the error and notice lines the user reads, as the preference
// application reads and writes them: the store's for the running application, a test's plain
// values otherwise.
class PreferenceHolder
{
public:
    virtual const Preferences &preferences() const = 0;
    virtual void setPreferences(const Preferences &preferences) = 0;
    virtual const std::optional<QString> &lastError() const = 0;
    virtual void setLastError(const std::optional<QString> &message) = 0;
    // The informational line beside it, such as where a damaged file was kept.
    virtual void setLastNotice(const std::optional<QString> &notice) = 0;

protected:
    PreferenceHolder() = default;
    ~PreferenceHolder() = default;
    PreferenceHolder(const PreferenceHolder &) = default;
    PreferenceHolder &operator=(const PreferenceHolder &) = default;
};
