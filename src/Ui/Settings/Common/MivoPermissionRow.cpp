#include "Ui/Settings/Common/MivoPermissionRow.h"

#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoSymbolLabel.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

using TextStyle = MivoSettingsStyle::TextStyle;

} // namespace

MivoPermissionRow::MivoPermissionRow(const QString &title, const QString &symbol, const QString &detail,
                                     const QString &status, QWidget *parent)
    : QWidget(parent),
      m_symbol(new MivoSymbolLabel(symbol, palette().color(MivoSettingsStyle::SecondaryRole), 17, this)),
      m_title(MivoSettingsStyle::label(title, TextStyle::body, false, this)),
      m_status(MivoSettingsStyle::label(status, TextStyle::caption, true, this)),
      m_detail(MivoSettingsStyle::wrappingLabel(detail, TextStyle::caption, true, this)),
      m_actionsRow(new QWidget(this)),
      m_actionsLayout(MivoLayoutRows::row(8))
{
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    m_symbol->setFixedSize(23, 24);
    // The state reads on the title's line, its lines kept to the trailing edge.
    m_status->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_status->setWordWrap(true);

    auto *column = MivoLayoutRows::column(10, this);
    column->setContentsMargins(0, 5, 0, 5);

    // No alignment of its own: an aligned layout gets the height of its size hint, which for a
    // wrapped detail is one line, and the rest of the text would be cut off.
    auto *top = MivoLayoutRows::row(10);
    top->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *text = MivoLayoutRows::column(4);
    auto *titleLine = MivoLayoutRows::row(8);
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

MivoPermissionRow::~MivoPermissionRow() = default;

QString MivoPermissionRow::title() const { return m_title->text(); }

QString MivoPermissionRow::detail() const { return m_detail->text(); }

QString MivoPermissionRow::status() const { return m_status->text(); }

void MivoPermissionRow::setStatus(const QString &status) { m_status->setText(status); }

QPushButton *MivoPermissionRow::addAction(const QString &title)
{
    auto *button = new QPushButton(title, m_actionsRow);
    // The small control size.
    button->setFont(MivoSettingsStyle::font(TextStyle::callout));
    button->setAutoDefault(false);
    m_actionsLayout->insertWidget(m_actionsLayout->count() - 1, button, 0, Qt::AlignVCenter);
    m_actions.append(button);
    // Shown now also when the row is already on screen.
    button->show();
    m_actionsRow->show();
    button->installEventFilter(this);
    return button;
}

QList<QPushButton *> MivoPermissionRow::visibleActions() const
{
    QList<QPushButton *> shown;
    for (QPushButton *button : m_actions) {
        if (button->isVisibleTo(const_cast<MivoPermissionRow *>(this)))
            shown.append(button);
    }
    return shown;
}

void MivoPermissionRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_symbol->setColor(palette().color(MivoSettingsStyle::SecondaryRole));
}

bool MivoPermissionRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        // Asked of each button itself: the row it stands in may be hidden at this moment.
        const bool any = std::any_of(m_actions.cbegin(), m_actions.cend(),
                                     [](const QPushButton *button) { return !button->isHidden(); });
        m_actionsRow->setVisible(any);
    }
    return QWidget::eventFilter(watched, event);
}
