#pragma once

#include "core/host/LoginItems.h"

#include <QList>

namespace pelorin::test {

// A login-item service whose status and refusals the test decides.
class FakeLoginItems final : public LoginItems {
public:
    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    bool refuse = false;
    QList<bool> calls; // true for register, false for unregister

    LoginItemStatus status() const override { return currentStatus; }
    bool registerApplication() override { return change(true); }
    bool unregisterApplication() override { return change(false); }

private:
    bool change(bool enable)
    {
        calls << enable;
        if (refuse)
            return false;
        currentStatus = enable ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        return true;
    }
};

} // namespace pelorin::test
