#pragma once

namespace pelorin {

// How a browser's data folder may be read: not at all, directly, or through a stored grant.
enum class AccessKind { none, direct, bookmark };

} // namespace pelorin
