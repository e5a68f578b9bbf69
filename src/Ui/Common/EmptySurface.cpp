/*
 * Builds a placeholder for a view without content: a symbol, a title, a message and, where there
 * is something to do, a button, stacked in one centred column. The constructor makes the whole
 * layout once from its arguments, and a click on the button later runs the stored action.
 */
#include "Ui/Common/EmptySurface.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Common/WrappingLabel.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace {

constexpr int Spacing = 8;
constexpr qreal SymbolSize = 25;

QColor symbolColor() { return QColor::fromRgbF(1, 1, 1, 0.35f); }

// Lines wrap to the offered width and the label grows to show every one of them.
QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new WrappingLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Starts from the label's own palette so that only the text colour changes and the other roles
    // stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

EmptySurface::EmptySurface(const QString &symbol, const QString &title, const QString &message,
                           const std::optional<QString> &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent),
      m_symbol(symbol),
      m_title(title),
      m_message(message),
      m_actionTitle(actionTitle),
      m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing);
    // Stretches above and below centre the content in whatever height the surface is given.
    column->addStretch(1);
    column->addWidget(new SymbolLabel(m_symbol, symbolColor(), SymbolSize, this), 0, Qt::AlignHCenter);

    QLabel *titleLabel = textLabel(m_title, Font::system(13, QFont::DemiBold), QColor(Qt::white), this);
    titleLabel->setObjectName(QStringLiteral("title"));
    // Added without an alignment, unlike the symbol and the button, so the label gets the column's
    // full width to wrap in; its own alignment centres the text.
    column->addWidget(titleLabel);

    QLabel *messageLabel = textLabel(m_message, Font::system(11), NotchStyle::secondary(), this);
    messageLabel->setObjectName(QStringLiteral("message"));
    column->addWidget(messageLabel);

    // Tests the members, as the action parameter has been moved from by now. Passing also means
    // the optional title holds a value, which the dereference below needs.
    if (showsButton(m_actionTitle, m_action)) {
        m_button = new PillButton(*m_actionTitle, this);
        // With the surface as context, the connection ends when it is destroyed, so the captured
        // pointer is not used afterwards.
        connect(m_button, &PillButton::clicked, this, [this] {
            if (m_action)
                m_action();
        });
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

bool EmptySurface::showsButton(const std::optional<QString> &actionTitle, const std::function<void()> &action)
{
    // A title without an action, or an action without a title, gives no button. An empty string
    // still counts as a title.
    return actionTitle.has_value() && bool(action);
}
