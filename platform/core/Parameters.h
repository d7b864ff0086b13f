#pragma once

#include <string>
#include <vector>

namespace kr {

// Command-line parameters without the program name.
class TParameters {
public:
    TParameters() = default;
    TParameters(int argc, char** argv);
    explicit TParameters(std::vector<std::string> args) : args_(std::move(args)) {}

    int Count() const { return static_cast<int>(args_.size()); }
    const std::string& operator[](int i) const { return args_.at(static_cast<std::size_t>(i)); }
    // True when "-NAME" or "/NAME" is given (ASCII case ignored).
    bool HasOption(const std::string& name) const;

private:
    std::vector<std::string> args_;
};

} // namespace kr
