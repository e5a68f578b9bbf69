#include "Ui/Settings/TessarynSettingsRoot.h"

#include "Services/Activities/ActivityController.h"
#include "Store/MivoStore.h"
#include "Ui/Settings/Onboarding/OnboardingView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

TessarynSettingsRoot::TessarynSettingsRoot(MivoStore &store, MivoUpdater *updater, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_updater(updater),
      m_messages(new QLabel(this)),
      m_pages(new QStackedWidget(this)),
      m_onboarding(new OnboardingView(store, m_pages)),
      m_settings(new QWidget(m_pages))
{
    setObjectName(QStringLiteral("TessarynSettingsRoot"));
    m_settings->setObjectName(QStringLiteral("settings"));
    // Finished with a successful save: the first-run window has done its work.
    connect(m_onboarding, &OnboardingView::dismissRequested, this, [this] {
        if (window() != this)
            window()->close();
    });
    m_pages->addWidget(m_onboarding);
    m_pages->addWidget(m_settings);

    // Messages come from files, links and the system: never markup.
    m_messages->setTextFormat(Qt::PlainText);
    m_messages->setWordWrap(true);
    m_messages->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messages->setContentsMargins(20, 16, 20, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_messages);
    layout->addWidget(m_pages, 1);

    connect(&m_store, &MivoStore::preferencesChanged, this, &TessarynSettingsRoot::refresh);
    connect(&m_store, &MivoStore::lastErrorChanged, this, &TessarynSettingsRoot::refresh);
    connect(&m_store.activities(), &ActivityController::lastErrorChanged, this, &TessarynSettingsRoot::refresh);
    refresh();
}

TessarynSettingsRoot::~TessarynSettingsRoot() = default;

TessarynSettingsRoot::Page TessarynSettingsRoot::page() const
{
    return m_pages->currentWidget() == m_settings ? Page::settings : Page::onboarding;
}

QStringList TessarynSettingsRoot::messages() const
{
    QStringList texts;
    for (const auto &text : {m_store.activities().lastError(), m_store.lastError()}) {
        if (text && !text->isEmpty())
            texts.append(*text);
    }
    return texts;
}

void TessarynSettingsRoot::refresh()
{
    m_pages->setCurrentWidget(m_store.preferences().completedOnboarding ? m_settings : m_onboarding);
    const QStringList texts = messages();
    m_messages->setText(texts.join(u'\n'));
    // The onboarding shows the problems itself.
    m_messages->setVisible(!texts.isEmpty() && page() == Page::settings);
}

void TessarynSettingsRoot::getStarted() { m_onboarding->getStarted(); }
