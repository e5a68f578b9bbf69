#include "Ui/Settings/Common/PermissionRow.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

using TextStyle = SettingsStyle::TextStyle;

} // namespace

PermissionRow::PermissionRow(const QString &title, const QString &symbol, const QString &detail, const QString &status,
                             QWidget *parent)
    : QWidget(parent),
      m_symbol(new SymbolLabel(symbol, palette().color(SettingsStyle::SecondaryRole), 17, this)),
      m_title(SettingsStyle::label(title, TextStyle::body, false, this)),
      m_status(SettingsStyle::label(status, TextStyle::caption, true, this)),
      m_detail(SettingsStyle::wrappingLabel(detail, TextStyle::caption, true, this)),
      m_actionsRow(new QWidget(this)),
      m_actionsLayout(LayoutRows::row(8))
{
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    m_symbol->setFixedSize(23, 24);
    // The state reads on the title's line, its lines kept to the trailing edge.
    m_status->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_status->setWordWrap(true);

    auto *column = LayoutRows::column(10, this);
    column->setContentsMargins(0, 5, 0, 5);

    // No alignment of its own: an aligned layout gets the height of its size hint, which for a
    // wrapped detail is one line, and the rest of the text would be cut off.
    auto *top = LayoutRows::row(10);
    top->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *text = LayoutRows::column(4);
    auto *titleLine = LayoutRows::row(8);
    titleLine->addWidget(m_title, 0, Qt::AlignBaseline);
    titleLine->addStretch(1);
    titleLine->addWidget(m_status, 0, Qt::AlignBaseline);
    text->addLayout(titleLine);
    text->addWidget(m_detail);
    top->addLayout(text, 1);
    column->addLayout(top);

    m_actionsRow->setLayout(m_actionsLayout);
    m_actionsLayout->setContentsMargins(ActionIndent, 0, 0, 0);
    m_actionsLayout->addStretch(1);
    column->addWidget(m_actionsRow);
    m_actionsRow->hide();
}

PermissionRow::~PermissionRow() = default;

QString PermissionRow::title() const { return m_title->text(); }

QString PermissionRow::detail() const { return m_detail->text(); }

QString PermissionRow::status() const { return m_status->text(); }

void PermissionRow::setStatus(const QString &status) { m_status->setText(status); }

QPushButton *PermissionRow::addAction(const QString &title)
{
    auto *button = new QPushButton(title, m_actionsRow);
    // The small control size.
    button->setFont(SettingsStyle::font(TextStyle::callout));
    button->setAutoDefault(false);
    m_actionsLayout->insertWidget(m_actionsLayout->count() - 1, button, 0, Qt::AlignVCenter);
    m_actions.append(button);
    // Shown now also when the row is already on screen.
    button->show();
    m_actionsRow->show();
    button->installEventFilter(this);
    return button;
}

QList<QPushButton *> PermissionRow::visibleActions() const
{
    QList<QPushButton *> shown;
    for (QPushButton *button : m_actions) {
        if (button->isVisibleTo(const_cast<PermissionRow *>(this)))
            shown.append(button);
    }
    return shown;
}

void PermissionRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_symbol->setColor(palette().color(SettingsStyle::SecondaryRole));
}

bool PermissionRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        // Asked of each button itself: the row it stands in may be hidden at this moment.
        const bool any = std::any_of(m_actions.cbegin(), m_actions.cend(),
                                     [](const QPushButton *button) { return !button->isHidden(); });
        m_actionsRow->setVisible(any);
    }
    return QWidget::eventFilter(watched, event);
}
