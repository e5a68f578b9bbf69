#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class PillButton;

// The expanded panel's empty state: a centred symbol, a title, an explanatory message and, when
// the caller gives both a button title and an action, one pill button that runs the action.
// Titles and messages are shown as plain text.
class EmptySurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptySurface)

public:
    EmptySurface(const QString &symbol, const QString &title, const QString &message,
                 const std::optional<QString> &actionTitle = std::nullopt, std::function<void()> action = nullptr,
                 QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    std::optional<QString> actionTitle() const { return m_actionTitle; }
    bool hasAction() const { return bool(m_action); }

    // The button, or null when the surface has none.
    PillButton *button() const { return m_button; }

    // A button needs both its title and something to run.
    static bool showsButton(const std::optional<QString> &actionTitle, const std::function<void()> &action);

private:
    QString m_symbol;
    QString m_title;
    QString m_message;
    std::optional<QString> m_actionTitle;
    std::function<void()> m_action;
    PillButton *m_button = nullptr;
};
