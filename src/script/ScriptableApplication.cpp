#include "script/ScriptableApplication.h"

#include "script/ScriptError.h"
#include "script/ScriptObjectModel.h"

namespace pelorin {

namespace {

[[noreturn]] void noSuchProperty(syntax::Property property)
{
    throw ScriptError::cantGet(syntax::propertyName(property) + QStringLiteral(" of tab"));
}

} // namespace

bool ScriptableApplication::tabAudible(ScriptElementKey)
{
    noSuchProperty(syntax::Property::audible);
}

bool ScriptableApplication::tabMuted(ScriptElementKey)
{
    noSuchProperty(syntax::Property::muted);
}

bool ScriptableApplication::tabPinned(ScriptElementKey)
{
    noSuchProperty(syntax::Property::pinned);
}

ScriptValue ScriptableApplication::tabLastAccessed(ScriptElementKey)
{
    noSuchProperty(syntax::Property::lastAccessed);
}

} // namespace pelorin
