#pragma once

#include <QtCore/QString>

namespace Fixtures {

// The absolute path of tests/fixtures/<relativePath>. The folder is compiled into one file only,
// so moving the checkout recompiles that file and nothing else.
QString path(const QString &relativePath);

} // namespace Fixtures
