#include "Models/MivoCompactActivity.h"

QString toString(MivoCompactActivity activity)
{
    switch (activity) {
    case MivoCompactActivity::media:
        return QStringLiteral("media");
    case MivoCompactActivity::calendar:
        return QStringLiteral("calendar");
    case MivoCompactActivity::timer:
        return QStringLiteral("timer");
    case MivoCompactActivity::clock:
        return QStringLiteral("clock");
    }
    Q_UNREACHABLE();
    return {};
}

bool fromString(QStringView text, MivoCompactActivity *out)
{
    for (const auto activity : {MivoCompactActivity::media, MivoCompactActivity::calendar, MivoCompactActivity::timer,
                                MivoCompactActivity::clock}) {
        if (text == toString(activity)) {
            *out = activity;
            return true;
        }
    }
    return false;
}
