#pragma once

namespace pelorin {

class FileManager;
class Workspace;

// The process-wide host services that the catalogue and the stores ask. The platform layer
// installs them once at start-up; tests install fakes for the length of a test.
class HostServices {
public:
    static Workspace &workspace();
    static FileManager &fileManager();

    // Returns the previously installed services. Neither may be null.
    struct Installed {
        Workspace *workspace;
        FileManager *fileManager;
    };
    static Installed install(Workspace *workspace, FileManager *fileManager);
};

} // namespace pelorin
