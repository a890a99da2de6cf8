#pragma once

#include <QString>

namespace pelorin {

// An installed application's icon as the desktop describes it: a theme icon name or an absolute
// image path, and the desktop entry it came from. The user interface turns it into an image.
struct ApplicationIcon {
    QString name;
    QString desktopFile;

    bool isPath() const { return name.startsWith(u'/'); }
    friend bool operator==(const ApplicationIcon &, const ApplicationIcon &) = default;
};

} // namespace pelorin
