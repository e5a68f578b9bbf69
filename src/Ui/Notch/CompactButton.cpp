/*
 * Brings mouse clicks and the accessibility press together in click(), and keeps the row fitted to
 * the button. The first button constructed installs a factory that gives objects of this class
 * their accessible interface. That interface lists the press action followed by whatever the
 * actions callback returns at that moment, and hands any other chosen name to
 * performAccessibilityAction().
 */
#include "Ui/Notch/CompactButton.h"

#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAccessibleWidget>

#include <cmath>

namespace {

// Offers the button's named actions beside the press action.
class CompactButtonAccessible final : public QAccessibleWidget
{
public:
    explicit CompactButtonAccessible(CompactButton *button) : QAccessibleWidget(button, QAccessible::Button) { }

    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        for (const CompactButton::Action &action : button()->accessibilityActions()) {
            names.append(action.name);
        }
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            button()->click();
        } else {
            button()->performAccessibilityAction(actionName);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    CompactButton *button() const { return static_cast<CompactButton *>(widget()); }
};

QAccessibleInterface *compactButtonFactory(const QString &className, QObject *object)
{
    // The cast relies on the class name matching; null leaves the object to other factories.
    if (className == QLatin1StringView("CompactButton") && object && object->isWidgetType()) {
        return new CompactButtonAccessible(static_cast<CompactButton *>(object));
    }
    return nullptr;
}

} // namespace

CompactButton::CompactButton(CompactMode mode, QWidget *parent) : QWidget(parent), m_mode(mode)
{
    // A static initialiser runs once, so the factory is installed once however many buttons are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(compactButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleDescription(hint());
    setFocusPolicy(Qt::NoFocus);
}

CompactButton::~CompactButton()
{
    onClick = nullptr;
    actions = nullptr;
}

QList<CompactButton::Action> CompactButton::accessibilityActions() const
{
    return actions ? actions() : QList<Action>();
}

bool CompactButton::performAccessibilityAction(const QString &name)
{
    // The loop holds its own list, so the running action survives even if it destroys the button.
    // Among equal names the first one that can be performed wins.
    for (const Action &action : accessibilityActions()) {
        if (action.name == name && action.perform) {
            action.perform();
            return true;
        }
    }
    return false;
}

void CompactButton::click()
{
    if (onClick) {
        // Copied: the click may replace this button.
        const auto callback = onClick;
        callback();
    }
}

void CompactButton::setRow(QWidget *row, double horizontalPadding)
{
    // Passing the row already held only changes the padding; deleting it first would leave a
    // dangling pointer.
    if (row != m_row) {
        delete m_row;
        m_row = row;
        if (m_row) {
            m_row->setParent(this);
            m_row->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_row->show();
        }
    }
    m_padding = horizontalPadding;
    placeRow();
}

void CompactButton::placeRow()
{
    if (m_row) {
        // Rounded once for both sides: a padding of 7.5 becomes 8, so a button 100 wide leaves the
        // row 84.
        const int padding = int(std::lround(m_padding));
        m_row->setGeometry(rect().adjusted(padding, 0, -padding, 0));
    }
}

void CompactButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Presses of other buttons are ignored and so go on to the parent widget.
    event->setAccepted(m_pressed);
}

void CompactButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Reset before click(), after which this button may no longer exist.
    m_pressed = false;
    event->accept();
    if (clicked) {
        click();
    }
}

void CompactButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRow();
}
