#pragma once

#include "core/host/ScriptHost.h"
#include "script/ScriptValue.h"

namespace pelorin {

// A script result as the host hands it out. Holds the value of a finished execution, which
// nothing changes any more.
class ScriptValueDescriptor final : public ScriptDescriptor {
public:
    explicit ScriptValueDescriptor(ScriptValue value)
        : value_(std::move(value))
    {
    }

    Kind kind() const override;
    qint64 numberOfItems() const override;
    ScriptDescriptorPointer descriptorAtIndex(qint64 index) const override;
    // Texts, numbers and Booleans; nothing for lists, missing value and references.
    std::optional<QString> stringValue() const override;
    std::optional<bool> booleanValue() const override;
    std::optional<double> numberValue() const override;

    const ScriptValue &value() const { return value_; }

private:
    ScriptValue value_;
};

} // namespace pelorin
