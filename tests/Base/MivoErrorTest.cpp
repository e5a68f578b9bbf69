#include "Base/MivoError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(MivoError, TextShowsDescriptionDomainAndCode)
{
    const MivoError corrupt = MivoError::cocoa(MivoError::CoderReadCorrupt);
    EXPECT_EQ(corrupt.domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(corrupt.code, 4864);
    EXPECT_EQ(
        corrupt.text(),
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (NSCocoaErrorDomain 4864)"));

    const MivoError parse = MivoError::cocoa(MivoError::PropertyListReadCorrupt, QStringLiteral("unterminated object"));
    EXPECT_EQ(parse.text(), QStringLiteral("unterminated object (NSCocoaErrorDomain 3840)"));
}

TEST(MivoError, PosixErrorsCarryErrnoAndTheSystemText)
{
    const MivoError error = MivoError::posix(ENOENT);
    EXPECT_EQ(error.domain, QStringLiteral("NSPOSIXErrorDomain"));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.description, QStringLiteral("No such file or directory"));
    EXPECT_TRUE(error.is(MivoError::posixDomain(), ENOENT));
    EXPECT_FALSE(error.is(MivoError::cocoaDomain(), ENOENT));
}
