/*
 * Builds small backlight trees in a temporary folder and runs BacklightBrightness over them with
 * simulated displays. The first tests take its decisions singly: parsing a number, choosing a
 * device, choosing the display it lights. The later ones go through load(), whose library combines
 * them into a level per display. Library calls return 0 for success, so failures are checked as
 * anything but 0.
 */
#include "Platform/Linux/BacklightBrightness.h"

#include "Platform/Linux/LogindSession.h"
#include "Platform/Simulated/SimulatedDisplays.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// The backlight tree is outside input: its numbers are checked, its devices ranked as the kernel
// advises, and the backlight is given to one display only.

namespace {

// Owns the temporary folder, which is deleted with the object; declare it before whatever reads
// from it.
class BacklightTree
{
public:
    BacklightTree() { EXPECT_TRUE(m_directory.isValid()); }
    QString root() const { return m_directory.path(); }
    // A failed ASSERT in these helpers leaves only the helper; the calling test goes on with an
    // incomplete device.
    void add(const QString &name, const QByteArray &type, const QByteArray &maximum, const QByteArray &level = "1\n")
    {
        const QString folder = m_directory.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        write(name + QStringLiteral("/type"), type);
        write(name + QStringLiteral("/max_brightness"), maximum);
        write(name + QStringLiteral("/brightness"), level);
    }
    // Truncating makes a shorter value replace the old one completely, and the file is closed on
    // return, so the next reader sees the new bytes.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(m_directory.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private:
    QTemporaryDir m_directory;
};

DisplayDescription screen(quint32 id, bool builtIn, bool active = true)
{
    DisplayDescription display;
    display.id = id;
    display.name = QStringLiteral("Display %1").arg(id);
    display.isBuiltIn = builtIn;
    display.isActive = active;
    return display;
}

} // namespace

TEST(BacklightBrightnessTest, AttributeNumbersAreTheKernelsDecimalsAndNothingElse)
{
    // One trailing newline is allowed, and nothing else around the digits. 4294967295 is the
    // largest quint32; one more is refused, not wrapped to 0.
    const std::pair<QByteArray, std::optional<quint32>> cases[] = {
        {"937\n", 937},
        {"0\n", 0},
        {"4294967295", 4294967295U},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"-1\n", std::nullopt},
        {" 5\n", std::nullopt},
        {"5\n\n", std::nullopt},
        {"4294967296\n", std::nullopt},
        {"12345678901", std::nullopt},
        {"0x10\n", std::nullopt},
        {"7 apples\n", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(BacklightBrightness::attributeNumber(text), expected) << text.toStdString();
}

TEST(BacklightBrightnessTest, FirmwareInterfacesWinAndBrokenDevicesAreSkipped)
{
    BacklightTree tree;
    tree.add(QStringLiteral("intel_backlight"), "raw\n", "96000\n");
    tree.add(QStringLiteral("acpi_video1"), "firmware\n", "0\n");    // no steps at all
    tree.add(QStringLiteral("acpi_video2"), "firmware\n", "lots\n"); // no number
    tree.add(QStringLiteral("a b"), "firmware\n", "10\n");           // no name logind takes
    // Each firmware device above would outrank a raw one, so getting the raw device shows that all
    // three were skipped.
    EXPECT_EQ(BacklightBrightness::chooseDevice(tree.root()),
              (BacklightBrightness::Device{QStringLiteral("intel_backlight"), 96000}));

    // The kind of interface decides, not the number of steps: platform with 100 beats raw with
    // 96000, and firmware with 15 then beats both.
    tree.add(QStringLiteral("nv_platform"), "platform\n", "100\n");
    EXPECT_EQ(BacklightBrightness::chooseDevice(tree.root())->name, QStringLiteral("nv_platform"));
    tree.add(QStringLiteral("acpi_video0"), "firmware\n", "15\n");
    EXPECT_EQ(BacklightBrightness::chooseDevice(tree.root())->name, QStringLiteral("acpi_video0"));

    EXPECT_EQ(BacklightBrightness::chooseDevice(tree.root() + QStringLiteral("/missing")), std::nullopt);
}

TEST(BacklightBrightnessTest, TheBacklightLightsTheBuiltInDisplayOrTheOnlyOne)
{
    // An external display listed first does not win over a built-in one, and of the two built-in
    // displays 3 is taken.
    EXPECT_EQ(BacklightBrightness::backlitDisplay({screen(7, false), screen(5, true), screen(3, true)}), 3U);
    EXPECT_EQ(BacklightBrightness::backlitDisplay({screen(7, false)}), 7U);
    // Display 8 is inactive and does not count, which leaves 7 as the only candidate.
    EXPECT_EQ(BacklightBrightness::backlitDisplay({screen(7, false), screen(8, false, false)}), 7U);
    // Two external displays: nobody can tell which one a backlight would belong to.
    EXPECT_EQ(BacklightBrightness::backlitDisplay({screen(7, false), screen(8, false)}), std::nullopt);
    EXPECT_EQ(BacklightBrightness::backlitDisplay({}), std::nullopt);
}

TEST(BacklightBrightnessTest, LevelsAreReadPerDisplayAndOnlyWhileTheirNumbersMakeSense)
{
    BacklightTree tree;
    tree.add(QStringLiteral("acpi_video0"), "firmware\n", "20\n", "5\n");
    SimulatedDisplays displays;
    displays.setScreens({screen(1, true), screen(2, false)}, 2);
    // Without logind's session the level can be read but not written.
    LogindSession logind(QDBusConnection(QStringLiteral("no-bus")), QString());
    BacklightBrightness brightness(tree.root(), displays, logind);
    QList<quint32> listed;
    ASSERT_EQ(brightness.activeDisplays(&listed), 0);
    EXPECT_EQ(listed, (QList<quint32>{1, 2}));
    EXPECT_EQ(brightness.createListenOnlyTap([](const KeyTapEvent &) {}), nullptr);

    const std::unique_ptr<DisplayBrightnessLibrary> library = brightness.load();
    ASSERT_NE(library, nullptr);
    // Starts outside the range of levels, so a call that reported success without storing one
    // would be noticed.
    float level = -1;
    ASSERT_EQ(library->getBrightness(1, &level), 0);
    // Level 5 of 20 steps is 0.25.
    EXPECT_FLOAT_EQ(level, 0.25f);
    // The external display gets no level, as the backlight went to the built-in one.
    EXPECT_NE(library->getBrightness(2, &level), 0);
    EXPECT_FALSE(library->canChangeBrightness(1));
    EXPECT_NE(library->setBrightness(1, 0.5f), 0);

    // 21 is a proper number but exceeds the maximum of 20; the others are not plain decimals. The
    // file is read again on each call, so the library needs no reloading.
    for (const QByteArray &bad : {QByteArray("21\n"), QByteArray("-3\n"), QByteArray(""), QByteArray("5.5\n")}) {
        tree.write(QStringLiteral("acpi_video0/brightness"), bad);
        EXPECT_NE(library->getBrightness(1, &level), 0) << bad.toStdString();
    }
    // A named pipe in the attribute's place is refused, never waited on.
    QFile::remove(tree.root() + QStringLiteral("/acpi_video0/brightness"));
    // Opening a pipe for reading normally blocks until a writer appears, so a mistake here would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.root() + QStringLiteral("/acpi_video0/brightness")).constData(), 0600),
              0);
    EXPECT_NE(library->getBrightness(1, &level), 0);
}

TEST(BacklightBrightnessTest, AMachineWithoutABacklightLoadsAnInterfaceWhoseDisplaysHaveNoLevel)
{
    BacklightTree tree;
    SimulatedDisplays displays;
    displays.setScreens({screen(1, true)}, 1);
    LogindSession logind(QDBusConnection(QStringLiteral("no-bus")), QString());
    BacklightBrightness brightness(tree.root(), displays, logind);
    const std::unique_ptr<DisplayBrightnessLibrary> library = brightness.load();
    // Loading succeeds without a device; callers learn of the lack from each display's result, not
    // from a null library.
    ASSERT_NE(library, nullptr);
    float level = 0;
    EXPECT_NE(library->getBrightness(1, &level), 0);
    EXPECT_EQ(brightness.device(), std::nullopt);
    EXPECT_EQ(brightness.backlitDisplay(), std::nullopt);
}
