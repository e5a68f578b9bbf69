/*
 * Prefixes a relative path with the fixture folder set at compile time.
 */
#include "TestSupport/Fixtures.h"

QString Fixtures::path(const QString &relativePath)
{
    return QStringLiteral(TESSARYN_TEST_FIXTURES "/") + relativePath;
}
