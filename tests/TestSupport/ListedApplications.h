#pragma once

#include "Platform/Applications.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

// Installed applications as plain values a test sets: where each is installed, which are calendar
// applications, and the launches asked for. Nothing runs.
class ListedApplications final : public Applications
{
public:
    std::optional<RunningApplication> runningApplication(qint32) const override { return std::nullopt; }
    QList<RunningApplication> runningApplications(const QString &) const override { return {}; }
    bool activate(qint32) override { return false; }
    std::optional<QString> applicationPath(const QString &identifier) const override
    {
        const auto found = paths.constFind(identifier);
        return found == paths.cend() ? std::nullopt : std::optional(*found);
    }
    std::optional<QString> bundleIdentifierOfApplication(const QString &path) const override
    {
        const QString identifier = paths.key(path);
        return identifier.isEmpty() ? std::nullopt : std::optional(identifier);
    }
    void openApplication(const QString &path, OpenCallback done) override
    {
        launched.append(path);
        done(launchError);
    }
    std::optional<QList<InstalledApplication>> calendarApplications() const override { return calendars; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::optional<QString> scriptingDefinitionPath(qint32) const override { return std::nullopt; }

    // Installed applications by identifier.
    QHash<QString, QString> paths;
    // None: the host does not tell calendar applications apart.
    std::optional<QList<InstalledApplication>> calendars;
    std::optional<QString> launchError;
    QStringList launched;
};
