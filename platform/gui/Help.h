#pragma once

#include <string>

namespace kr {

// The application's help. It acts only when a help file was installed (found)
// at start; without one every command does nothing and answers false.
class THelp {
public:
    // Installs the file when it exists; answers whether it did.
    bool Install(const std::string& fileName);
    bool Installed() const { return !fileName_.empty(); }
    const std::string& FileName() const { return fileName_; }

    bool Contents();
    bool Index();
    bool HelpOnHelp();

private:
    bool Open();
    std::string fileName_;
};

} // namespace kr
