#pragma once

#include "core/host/FolderChooser.h"

#include <QList>

namespace pelorin::test {

// A folder chooser that gives the answer the test set, and remembers how it was asked.
class ScriptedFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(const FolderChooserRequest &request) override
    {
        requests << request;
        return answer;
    }

    std::optional<QString> answer;
    QList<FolderChooserRequest> requests;
};

} // namespace pelorin::test
