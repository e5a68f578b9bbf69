#include "Models/MivoTab.h"

QString toString(MivoTab tab)
{
    switch (tab) {
    case MivoTab::media:
        return QStringLiteral("media");
    case MivoTab::calendar:
        return QStringLiteral("calendar");
    case MivoTab::files:
        return QStringLiteral("files");
    case MivoTab::timer:
        return QStringLiteral("timer");
    }
    Q_UNREACHABLE();
    return {};
}

bool fromString(QStringView text, MivoTab *out)
{
    for (const MivoTab tab : MivoTabAllCases) {
        if (text == toString(tab)) {
            *out = tab;
            return true;
        }
    }
    return false;
}
