#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <optional>

class QEvent;
class QWidget;

// Shows one widget's tooltip in a window that is not active. Qt shows tooltips only in the active
// window, and the panel never becomes active; the panel's other controls keep Qt's rule (shown
// over the never-active panel on Wayland, tooltips stood in the way of its menus' keys). The tip
// shows once the pointer has rested on the widget for the style's wake-up delay, while `wanted`
// says so, and goes when the pointer leaves, a button is pressed, the widget hides or its tooltip
// changes.
class InactiveWindowToolTip final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InactiveWindowToolTip)

public:
    // A child of the widget, gone with it.
    explicit InactiveWindowToolTip(QWidget *widget);
    ~InactiveWindowToolTip() override;

    // Whether the widget's tooltip says more than the widget shows; none: always.
    std::function<bool()> wanted;

    bool isShowing() const { return m_shown.has_value(); }
    // The pointer rests on the widget and the wake-up delay runs.
    bool isWaiting() const { return m_wake.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wake();
    void show();
    void hide();

    QWidget *m_widget;
    QTimer m_wake;
    // The text of the tip this shows, while it shows.
    std::optional<QString> m_shown;
};
