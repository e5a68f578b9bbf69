#pragma once

#include "Platform/Sharing.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>
#include <vector>

class Scheduler;
class SimulationScenario;

// A sharing service that records what it was asked to share and answers as the scenario says.
class SimulatedSharingService final : public SharingService
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedSharingService)
public:
    SimulatedSharingService(QString name, Scheduler &scheduler, QObject *parent = nullptr);

    QString name() const override { return m_name; }
    bool canPerform(const QList<QUrl> &items) const override { return !items.isEmpty(); }
    void perform(const QList<QUrl> &items) override;

    const QList<QList<QUrl>> &performed() const { return m_performed; }

    // How the next performs end: shared, failed with a text, or left open for a test to finish.
    enum class Answer { shared, failed, wait };
    void setAnswer(Answer answer, QString failureText = {});
    // Ends an open share as the service would.
    void finish(bool success, const QString &failureText = QStringLiteral("The share was cancelled."));

private:
    QString m_name;
    Scheduler &m_scheduler;
    QList<QList<QUrl>> m_performed;
    Answer m_answer = Answer::shared;
    QString m_failureText;
};

// A share picker that records its items and, once shown, chooses as the scenario says.
class SimulatedSharingPicker final : public SharingPicker
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedSharingPicker)
public:
    SimulatedSharingPicker(QList<QUrl> items, QObject *parent) : SharingPicker(parent), m_items(std::move(items)) { }

    void show(QWindow *window, const QRect &bounds) override;
    void close() override { m_shown = false; }

    const QList<QUrl> &items() const { return m_items; }
    bool isShown() const { return m_shown; }
    // The user picks a service, which then shares the items, or closes the picker with none.
    void choose(SharingService *service);

    // What the picker does once shown; none leaves it open.
    std::function<void(SimulatedSharingPicker &)> onShown;

private:
    QList<QUrl> m_items;
    bool m_shown = false;
};

// The host's sharing: a few named services and no direct transfer to nearby devices. Like the
// desktop it stands in for, it says it cannot share until a test offers its services; a shown
// picker closes without a choice by default, and a scenario or a test chooses a service instead.
class SimulatedSharing final : public QObject, public Sharing
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedSharing)
public:
    explicit SimulatedSharing(Scheduler &scheduler, QObject *parent = nullptr);

    bool canShare() const override { return m_offered; }
    SharingPicker *createPicker(const QList<QUrl> &items, QObject *parent) override;
    SharingService *airDrop() override { return nullptr; }

    // Whether the services are offered to the user (off by default).
    void setOffered(bool offered) { m_offered = offered; }

    // The pickers made so far that still exist, oldest first.
    QList<SimulatedSharingPicker *> pickers() const;
    SimulatedSharingService *service(const QString &name) const;

    // The service a shown picker chooses; none closes it without a choice; wait leaves it open.
    void setPickerChoice(std::optional<QString> serviceName, bool wait = false);

    // Registers the "sharing" member: an object with "pickerChoice" (a service name, null to close
    // without a choice, or "wait"), "shareResult" ("shared", "failed" or "wait") and "shareError".
    void registerScenarioMember(SimulationScenario &scenario);

private:
    Scheduler &m_scheduler;
    std::vector<SimulatedSharingService *> m_services;
    QList<QPointer<SimulatedSharingPicker>> m_pickers;
    std::optional<QString> m_choice;
    bool m_wait = false;
    bool m_offered = false;
};
