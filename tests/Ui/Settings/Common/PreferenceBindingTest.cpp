#include "Ui/Settings/Common/PreferenceBinding.h"

#include "TestSupport/PrivateFiles.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsToggle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

namespace {

class PreferenceBindingTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        makeDataDirectory();
        Store &store = startStore();
        // Every save applies the record and then tells the application, once.
        store.onPreferencesChange = [this] { ++saves; };
    }

    Store &store() { return *m_store; }

    void breakDataDirectory()
    {
        ASSERT_TRUE(QDir(dataDirectory()).removeRecursively());
        PrivateFiles::writeFile(dataDirectory(), "not a directory");
    }

    // What the file on disk holds, read by a fresh store as the next launch would.
    Preferences savedPreferences()
    {
        Paths paths(BundleInfo(QVariantMap()),
                    PrivateFiles::environment({{"TESSARYN_DATA_DIR", QFile::encodeName(dataDirectory())}}));
        Store next(m_host.platform(), m_time, m_time, paths, BundleInfo(QVariantMap()));
        return next.preferences();
    }

    int saves = 0;
};

} // namespace

TEST_F(PreferenceBindingTest, ReadsTheStoreAtEveryReadAndEveryWriteSavesOnce)
{
    const PreferenceBinding<bool> binding(store(), &Preferences::enableTimer);
    EXPECT_FALSE(binding.value());

    // A change made elsewhere is what the binding reads next.
    Preferences changed = store().preferences();
    changed.enableTimer = true;
    store().setPreferences(changed);
    EXPECT_TRUE(binding.value());

    // No comparison with the old value: writing the same value still saves.
    binding.setValue(true);
    EXPECT_EQ(saves, 1);
    binding.setValue(false);
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(store().preferences().enableTimer);
    EXPECT_FALSE(savedPreferences().enableTimer);

    const PreferenceBinding<QString> layout(store(), &Preferences::expandedLayout);
    layout.setValue(QStringLiteral("duo"));
    EXPECT_EQ(savedPreferences().expandedLayout, QStringLiteral("duo"));

    const PreferenceBinding<double> width(store(), &Preferences::notchWidth);
    width.setValue(222);
    EXPECT_EQ(savedPreferences().notchWidth, 222);
    EXPECT_EQ(saves, 4);
}

TEST_F(PreferenceBindingTest, BoundControlsFollowTheStoreAndWriteOnlyTheUsersChanges)
{
    auto *toggle = PreferenceBindings::toggle(store(), &Preferences::enableTimer, QStringLiteral("Timer"));
    auto *picker = PreferenceBindings::picker(store(), &Preferences::expandedLayout, QStringLiteral("Expanded layout"),
                                              {{QStringLiteral("Now Playing"), QStringLiteral("media")},
                                               {QStringLiteral("Calendar"), QStringLiteral("calendar")},
                                               {QStringLiteral("Media & Calendar"), QStringLiteral("duo")}});
    const std::unique_ptr<QWidget> owner1(toggle), owner2(picker);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(picker->value(), QStringLiteral("media"));

    // A reset or a change elsewhere shows at once, and is not taken for the user's change.
    Preferences changed = store().preferences();
    changed.enableTimer = true;
    changed.expandedLayout = QStringLiteral("calendar");
    store().setPreferences(changed);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(picker->value(), QStringLiteral("calendar"));
    EXPECT_EQ(saves, 0);

    // The user's click writes and saves.
    toggle->button()->click();
    EXPECT_FALSE(store().preferences().enableTimer);
    EXPECT_EQ(saves, 1);
    Q_EMIT picker->comboBox()->activated(2);
    EXPECT_EQ(store().preferences().expandedLayout, QStringLiteral("duo"));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(savedPreferences().expandedLayout, QStringLiteral("duo"));
}

TEST_F(PreferenceBindingTest, ASliderSavesOncePerUserValueAndNeverOnAProgrammaticUpdate)
{
    std::unique_ptr<PreferenceSlider> slider(PreferenceBindings::slider(
        store(), &Preferences::collapseDelay, QStringLiteral("Collapse delay"), 0.1, 5, 0.1, QStringLiteral("%.1f s")));
    EXPECT_EQ(slider->valueText(), QStringLiteral("0.6 s"));

    // A drag reports each position it passes: one save for each, the text following along.
    QStringList texts;
    for (int position : {6, 7, 8, 9}) {
        slider->slider()->setValue(position);
        texts.append(slider->valueText());
    }
    EXPECT_EQ(saves, 4);
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("0.7 s"), QStringLiteral("0.8 s"), QStringLiteral("0.9 s"),
                           QStringLiteral("1.0 s")}));
    EXPECT_DOUBLE_EQ(store().preferences().collapseDelay, 1.0);

    // The stored value changing elsewhere moves the slider without a save.
    Preferences changed = store().preferences();
    changed.collapseDelay = 2.5;
    store().setPreferences(changed);
    EXPECT_EQ(slider->slider()->value(), 24);
    EXPECT_EQ(slider->valueText(), QStringLiteral("2.5 s"));
    EXPECT_EQ(saves, 4);
}

TEST_F(PreferenceBindingTest, AValueTheStoreRefusesSpringsBack)
{
    // A slider wider than the stored range: the store clamps what it saves, the slider shows that.
    std::unique_ptr<PreferenceSlider> slider(PreferenceBindings::slider(
        store(), &Preferences::notchWidth, QStringLiteral("Width"), 100, 500, 10, QStringLiteral("%.0f pt")));
    slider->slider()->setValue(slider->slider()->maximum());
    EXPECT_EQ(store().preferences().notchWidth, 400);
    EXPECT_EQ(slider->valueText(), QStringLiteral("400 pt"));
    EXPECT_EQ(slider->slider()->value(), 30);
}

TEST_F(PreferenceBindingTest, AFailedSaveKeepsTheNewValueAndReportsIt)
{
    std::unique_ptr<SettingsToggle> toggle(
        PreferenceBindings::toggle(store(), &Preferences::enableTimer, QStringLiteral("Timer")));
    breakDataDirectory();
    toggle->button()->click();

    // In force for the session, shown by the control, and the store says why it was not saved.
    EXPECT_TRUE(store().preferences().enableTimer);
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(store().lastError().has_value());
    EXPECT_TRUE(
        store().lastError()->startsWith(QStringLiteral("Settings apply for this session, but could not be saved: ")));

    // The next successful save clears the error.
    ASSERT_TRUE(QFile::remove(dataDirectory()));
    makeDataDirectory();
    toggle->button()->click();
    EXPECT_FALSE(store().lastError().has_value());
    EXPECT_FALSE(savedPreferences().enableTimer);
}

TEST_F(PreferenceBindingTest, ADisabledToggleKeepsAndShowsItsValue)
{
    Preferences changed = store().preferences();
    changed.launchAtLogin = true;
    store().setPreferences(changed);
    std::unique_ptr<SettingsToggle> toggle(
        PreferenceBindings::toggle(store(), &Preferences::launchAtLogin, QStringLiteral("Launch at login")));
    toggle->setEnabled(false);
    EXPECT_TRUE(toggle->isChecked());
    toggle->button()->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(saves, 0);
}
