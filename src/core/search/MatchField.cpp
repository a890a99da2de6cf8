#include "core/search/MatchField.h"

namespace pelorin {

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
    case MatchField::details:
        return QStringLiteral("details");
    }
    return {};
}

} // namespace pelorin
