#pragma once

namespace pelorin {

// The service's view of this application as a login item.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// Starting this application when the user logs in. Main thread only.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    virtual LoginItemStatus status() const = 0;
    // False when the service refused.
    virtual bool registerApplication() = 0;
    virtual bool unregisterApplication() = 0;
};

} // namespace pelorin
