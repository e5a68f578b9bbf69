/*
 * Checks which text an error value shows and that its domain and numeric code stay readable beside
 * it, both for file errors and for errors built from an errno value.
 */
#include "Base/CodedError.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(CodedError, TextShowsTheDescriptionAlone)
{
    const CodedError corrupt = CodedError::file(CodedError::CoderReadCorrupt);
    EXPECT_EQ(corrupt.domain, CodedError::fileDomain());
    EXPECT_EQ(corrupt.code, 4864);
    EXPECT_EQ(corrupt.text(), QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));

    // A description given by the caller replaces the default text for the code.
    const CodedError parse = CodedError::file(CodedError::PropertyListReadCorrupt,
                                              QStringLiteral("unterminated object"));
    EXPECT_EQ(parse.text(), QStringLiteral("unterminated object"));
}

TEST(CodedError, PosixErrorsCarryErrnoAndTheSystemText)
{
    const CodedError error = CodedError::posix(ENOENT);
    EXPECT_EQ(error.domain, QStringLiteral("errno"));
    EXPECT_EQ(error.text(), QStringLiteral("No such file or directory"));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.description, QStringLiteral("No such file or directory"));
    EXPECT_TRUE(error.is(CodedError::posixDomain(), ENOENT));
    // The number alone does not identify an error: the same value in another domain must not
    // match.
    EXPECT_FALSE(error.is(CodedError::fileDomain(), ENOENT));
}
