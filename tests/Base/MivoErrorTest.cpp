/*
 * Checks what errors built by the file and POSIX factories carry: a description passed in is shown
 * as it stands, a file code without one gets a standard sentence, and an errno value gets the
 * system's text.
 */
#include "Base/MivoError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(MivoError, TextShowsTheDescriptionAlone)
{
    const MivoError corrupt = MivoError::file(MivoError::CoderReadCorrupt);
    EXPECT_EQ(corrupt.domain, MivoError::fileDomain());
    EXPECT_EQ(corrupt.code, 4864);
    EXPECT_EQ(corrupt.text(), QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));

    const MivoError parse = MivoError::file(MivoError::PropertyListReadCorrupt, QStringLiteral("unterminated object"));
    EXPECT_EQ(parse.text(), QStringLiteral("unterminated object"));
}

TEST(MivoError, PosixErrorsCarryErrnoAndTheSystemText)
{
    const MivoError error = MivoError::posix(ENOENT);
    EXPECT_EQ(error.domain, QStringLiteral("errno"));
    EXPECT_EQ(error.text(), QStringLiteral("No such file or directory"));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.description, QStringLiteral("No such file or directory"));
    EXPECT_TRUE(error.is(MivoError::posixDomain(), ENOENT));
    // The code alone does not identify an error: the same number in another domain must not match.
    EXPECT_FALSE(error.is(MivoError::fileDomain(), ENOENT));
}
