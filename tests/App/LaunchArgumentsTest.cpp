/*
 * Feeds LaunchArguments made-up command lines and checks what it draws from them: the control
 * port, the onboarding switch and the ordered list of items to open. Relative paths are resolved
 * against a working directory passed in, so the results do not depend on where the tests run.
 */
#include "App/LaunchArguments.h"

#include <gtest/gtest.h>

namespace {

// Puts a program path in front, as in a real argument list, so each test names only the arguments
// after it.
LaunchArguments parse(QStringList rest, const QString &cwd = QStringLiteral("/home/ada"))
{
    rest.prepend(QStringLiteral("/usr/bin/tessaryn"));
    return LaunchArguments(rest, cwd);
}

QStringList texts(const QList<QUrl> &urls)
{
    QStringList out;
    // The fully encoded form makes a space show as %20, so the comparison also covers how a path
    // became a link.
    for (const QUrl &url : urls)
        out.append(url.toString(QUrl::FullyEncoded));
    return out;
}

} // namespace

TEST(LaunchArguments, PortTextFollowsTheDecimalRule)
{
    // One leading sign is accepted, leading zeros do not mean octal, and anything out of range or
    // with stray characters gives 0. As "0" gives 0 too, the port alone does not tell a bad text
    // from a real zero.
    const struct
    {
        const char *text;
        quint16 port;
    } cases[] = {
        {"8080", 8080},
        {"+8080", 8080},
        {"0", 0},
        {"-0", 0},
        {"-80", 0},
        {"65535", 65535},
        {"65536", 0},
        {"080", 80},
        {"", 0},
        {"+", 0},
        {"-1", 0},
        {"++1", 0},
        {"abc", 0},
        {" 80", 0},
        {"80 ", 0},
        {"8e3", 0},
        {"0x50", 0},
        {"99999999999999999999", 0},
        {"\xd9\xa1\xd9\xa2", 0}, // Arabic-Indic digits are not decimal digits here
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse({QStringLiteral("--control-port"), QString::fromUtf8(c.text)}).controlPort(), c.port) << c.text;
}

TEST(LaunchArguments, ControlPortIsTheArgumentAfterTheFirstExactOption)
{
    // The first option decides the port, but the second one and its value are consumed as well:
    // neither turns up among the items to open.
    auto a = parse({QStringLiteral("--control-port"), QStringLiteral("4100"), QStringLiteral("--control-port"),
                    QStringLiteral("4200")});
    EXPECT_TRUE(a.hasControlPort());
    EXPECT_EQ(a.controlPort(), 4100);
    EXPECT_TRUE(a.urls().isEmpty());

    a = parse({QStringLiteral("--control-port")});
    EXPECT_TRUE(a.hasControlPort());
    EXPECT_EQ(a.controlPort(), 0);

    // "abc" is the port's text, not a file to open.
    a = parse({QStringLiteral("--control-port"), QStringLiteral("abc")});
    EXPECT_TRUE(a.hasControlPort());
    EXPECT_EQ(a.controlPort(), 0);
    EXPECT_TRUE(a.urls().isEmpty());

    // Neither the form with '=' nor other letter case counts as the option.
    a = parse({QStringLiteral("--control-port=4100"), QStringLiteral("--CONTROL-PORT"), QStringLiteral("4100")});
    EXPECT_FALSE(a.hasControlPort());
    EXPECT_EQ(a.controlPort(), 0);
}

TEST(LaunchArguments, NoOnboardingIsAnExactArgument)
{
    EXPECT_TRUE(parse({QStringLiteral("--no-onboarding")}).noOnboarding());
    EXPECT_FALSE(parse({QStringLiteral("--no-onboarding=1")}).noOnboarding());
    EXPECT_FALSE(parse({QStringLiteral("-no-onboarding")}).noOnboarding());
    EXPECT_FALSE(parse({}).noOnboarding());
}

TEST(LaunchArguments, FilesAndLinksKeepTheirOrder)
{
    // Before "--", arguments starting with two dashes are options and yield no item, known or not,
    // while a single "-" is a file name. The "--" itself disappears, and whatever follows it is an
    // item, dashes or not. The path ../x/./y.pdf is taken from /home/ada and cleaned to
    // /home/x/y.pdf.
    const auto a = parse({QStringLiteral("notes.txt"), QStringLiteral("--no-onboarding"),
                          QStringLiteral("tessaryn://notify?token=t&title=A&body=B"), QStringLiteral("../x/./y.pdf"),
                          QStringLiteral("/tmp/a b.png"), QStringLiteral("file:///tmp/c.png"),
                          QStringLiteral("--enable-isolated-updater"), QStringLiteral("-"), QStringLiteral("--"),
                          QStringLiteral("--odd name"), QStringLiteral("--control-port")});
    EXPECT_EQ(texts(a.urls()),
              (QStringList{
                  QStringLiteral("file:///home/ada/notes.txt"),
                  QStringLiteral("tessaryn://notify?token=t&title=A&body=B"),
                  QStringLiteral("file:///home/x/y.pdf"),
                  QStringLiteral("file:///tmp/a%20b.png"),
                  QStringLiteral("file:///tmp/c.png"),
                  QStringLiteral("file:///home/ada/-"),
                  QStringLiteral("file:///home/ada/--odd name").replace(u' ', QStringLiteral("%20")),
                  QStringLiteral("file:///home/ada/--control-port"),
              }));
    // The option is looked for among all arguments, so the trailing one still asks for the
    // server, with port 0 as nothing follows it.
    EXPECT_TRUE(a.hasControlPort());
    EXPECT_EQ(a.controlPort(), 0);
}

TEST(LaunchArguments, TextWithAOneLetterOrMalformedSchemeIsAPath)
{
    // A scheme must start with a letter and may not contain an underscore, so "1x" and "a_b" fail
    // by form. "c" is well formed but too short to count here, and the whole text, colon included,
    // becomes a file name under /w.
    EXPECT_EQ(LaunchArguments::itemUrl(QStringLiteral("c:notes"), QStringLiteral("/w")),
              QUrl::fromLocalFile(QStringLiteral("/w/c:notes")));
    EXPECT_EQ(LaunchArguments::itemUrl(QStringLiteral("1x:notes"), QStringLiteral("/w")),
              QUrl::fromLocalFile(QStringLiteral("/w/1x:notes")));
    EXPECT_EQ(LaunchArguments::itemUrl(QStringLiteral("a_b:c"), QStringLiteral("/w")),
              QUrl::fromLocalFile(QStringLiteral("/w/a_b:c")));
    EXPECT_EQ(LaunchArguments::itemUrl(QStringLiteral("https://example.com/x"), QStringLiteral("/w")).host(),
              QStringLiteral("example.com"));
}
