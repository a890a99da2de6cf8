#include "core/search/MatchField.h"

namespace pelorin {

qint64 scoreAdjustment(MatchField field)
{
    switch (field) {
    case MatchField::title:
        return 0;
    case MatchField::url:
        return -20;
    case MatchField::accountHint:
        return -30;
    case MatchField::browser:
        return -40;
    }
    return 0;
}

QString matchFieldName(MatchField field)
{
    switch (field) {
    case MatchField::title:
        return QStringLiteral("title");
    case MatchField::url:
        return QStringLiteral("url");
    case MatchField::accountHint:
        return QStringLiteral("accountHint");
    case MatchField::browser:
        return QStringLiteral("browser");
    }
    return {};
}

} // namespace pelorin
