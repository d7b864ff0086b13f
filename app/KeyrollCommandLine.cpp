#include "KeyrollCommandLine.h"

#include "platform/core/Codepage.h"
#include "platform/core/FileUtils.h"

namespace {
constexpr std::size_t kMaxArgument = 255;
}

TKeyrollCommandLine ReadKeyrollCommandLine(const kr::TParameters& params) {
    TKeyrollCommandLine result;
    for (int i = 0; i < params.Count(); ++i) {
        // A file name is used whole (cut, it would name another file); a password
        // stays a bounded string.
        const std::string& arg = params[i];
        // On Linux an absolute path begins with "/": a name that exists is a file,
        // never an option; so is a link, even one that leads nowhere.
        const bool named = kr::FileExists(arg) || kr::IsLinkToNothing(arg);
        const bool option = !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && !named));
        if (!option)
            result.FileName = arg;
        else if (arg.size() >= 2 && arg[1] == 'P')
            result.Password = kr::LocaleToCp850(arg.substr(2, kMaxArgument - 2));
    }
    return result;
}
