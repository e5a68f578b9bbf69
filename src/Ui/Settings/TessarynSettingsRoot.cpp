/*
 * Keeps one of two pages current in a stacked widget, chosen by the store's completedOnboarding
 * flag. The constructor and the preferencesChanged signal both run refresh(), which builds the
 * page it needs on first use and shows it. The settings page is kept once built, while the
 * onboarding page is discarded on completion and built anew if the flag is cleared.
 */
#include "Ui/Settings/TessarynSettingsRoot.h"

#include "Store/ActivityMessagesPanel.h"
#include "Store/Store.h"
#include "Ui/Settings/Onboarding/OnboardingView.h"
#include "Ui/Settings/SettingsView.h"

#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// The activity messages' error comes before the store's own; an absent or empty text adds no
// entry, so the list is empty when neither has a problem.
QStringList problemTexts(const Store &store)
{
    QStringList texts;
    for (const auto &text : {store.activityMessagesPanel().lastError(), store.lastError()}) {
        if (text && !text->isEmpty())
            texts.append(*text);
    }
    return texts;
}

} // namespace

TessarynSettingsRoot::TessarynSettingsRoot(Store &store, UpdatesPanel *updater, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_updater(updater),
      m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("TessarynSettingsRoot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages, 1);
    connect(&m_store, &Store::preferencesChanged, this, &TessarynSettingsRoot::refresh);
    refresh();
}

TessarynSettingsRoot::~TessarynSettingsRoot() = default;

QWidget *TessarynSettingsRoot::makeOnboarding(Store &store, QWidget *parent, std::function<void()> dismiss)
{
    return OnboardingView::make(store, parent, std::move(dismiss));
}

TessarynSettingsRoot::Page TessarynSettingsRoot::page() const
{
    return m_settings && m_pages->currentWidget() == m_settings ? Page::settings : Page::onboarding;
}

QStringList TessarynSettingsRoot::messages() const { return problemTexts(m_store); }

void TessarynSettingsRoot::getStarted()
{
    // Once the settings have replaced the onboarding the pointer is null, so the cast gives null
    // and the call does nothing.
    if (auto *onboarding = qobject_cast<OnboardingView *>(m_onboarding.data()))
        onboarding->getStarted();
}

void TessarynSettingsRoot::refresh()
{
    if (m_store.preferences().completedOnboarding) {
        if (!m_settings) {
            m_settings = new SettingsView(m_store, m_updater, SettingsPage::general, m_pages);
            m_pages->addWidget(m_settings);
        }
        // Made current before the onboarding leaves the stack, so removing that page does not
        // change what is shown.
        m_pages->setCurrentWidget(m_settings);
        // A later onboarding starts again at its first step; this one may still be finishing
        // its own click, so it goes on a later turn.
        if (m_onboarding) {
            m_onboarding->hide();
            m_pages->removeWidget(m_onboarding);
            m_onboarding->deleteLater();
            // Cleared at once, not when the deferred deletion runs, so a refresh in between builds
            // a fresh page instead of reusing the old one.
            m_onboarding = nullptr;
        }
        return;
    }
    if (!m_onboarding) {
        // Finishing here needs no dismissal: the flag it saves brings the settings into the same window.
        m_onboarding = makeOnboarding(m_store, m_pages, {});
        m_pages->addWidget(m_onboarding);
    }
    m_pages->setCurrentWidget(m_onboarding);
}
