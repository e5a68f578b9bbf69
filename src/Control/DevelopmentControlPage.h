#pragma once

#include <QtCore/QByteArray>

// The control page that GET "/" serves: one self-contained HTML document through which a
// developer drives the running application from a browser. It reads its token from the URL
// fragment, so the token never reaches the server in the page request.
class DevelopmentControlPage final
{
public:
    DevelopmentControlPage() = delete;

    static constexpr const char *Title = "Tessaryn · Development Controls";

    // The UTF-8 document, the same bytes every time.
    static QByteArray html();
};
