#pragma once

#include "Base/BundleInfo.h"
#include "Models/CalendarAccessState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class ActivityStorage;
class CalendarAuthorization;

// Access to the user's calendars: the state as the views show it, whether events may be read,
// and the request for full access with its failure texts.
class CalendarAccess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarAccess)
public:
    // `authorization` may be null (no calendar store); it and `storage` must outlive the access.
    // `bundle` says whether the request may be made (its usage description).
    CalendarAccess(CalendarAuthorization *authorization, BundleInfo bundle, ActivityStorage &storage,
                   QObject *parent = nullptr);
    ~CalendarAccess() override;

    static QString usageDescriptionMissingText();
    static QString notGrantedText();

    bool isAvailable() const { return m_authorization != nullptr; }
    // Events may be read: the platform reports full access.
    bool hasFullAccess() const;
    bool hasUsageDescription() const;
    // The platform's answer as the views know it; only `authorized` means events may be read.
    CalendarAccessState state() const;

    bool isRequesting() const { return m_request != nullptr; }
    // Asks for full access; `answered` runs first when the answer comes, then a failure is
    // reported. Only with the store available and no request running.
    void request(std::function<void()> answered);
    // The answer to a request under way is dropped.
    void cancel();

private:
    struct Request
    {
        bool cancelled = false;
    };

    CalendarAuthorization *m_authorization;
    BundleInfo m_bundle;
    ActivityStorage &m_storage;
    std::shared_ptr<Request> m_request;
};
