#pragma once

#include "Base/CodedError.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QWindow;

// One way of passing files on (mail, messages, a nearby device). Reports the end of a share
// it performs once, through shared() or failed().
class SharingService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharingService)
public:
    using QObject::QObject;
    ~SharingService() override = default;

    virtual QString name() const = 0;
    virtual bool canPerform(const QList<QUrl> &items) const = 0;
    virtual void perform(const QList<QUrl> &items) = 0;

Q_SIGNALS:
    void shared();
    void failed(const CodedError &error);
};

// The system's share picker for a set of items, shown beside a place in a window. Reports once
// what the user chose: a service, or none when it closed without a choice.
class SharingPicker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharingPicker)
public:
    using QObject::QObject;
    ~SharingPicker() override = default;

    // Shows the picker next to `bounds` (window coordinates), preferring the edge below it.
    virtual void show(QWindow *window, const QRect &bounds) = 0;
    // Closes the picker without a choice and without reporting one.
    virtual void close() = 0;

Q_SIGNALS:
    void chose(SharingService *service);
};

// The sharing services of the host.
class Sharing
{
public:
    Sharing() = default;
    virtual ~Sharing() = default;
    Sharing(const Sharing &) = delete;
    Sharing &operator=(const Sharing &) = delete;

    // Whether a picker made here can offer any service at all; a host that cannot share offers
    // no share control.
    virtual bool canShare() const = 0;
    // A new picker for the items, owned by `parent`.
    virtual SharingPicker *createPicker(const QList<QUrl> &items, QObject *parent) = 0;
    // The service that sends files to a nearby device directly; none when the host has none.
    virtual SharingService *airDrop() = 0;
};
