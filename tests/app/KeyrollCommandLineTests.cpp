#include "app/KeyrollCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(KeyrollCommandLine, FileNameAndPassword) {
    const std::string existing = (std::filesystem::temp_directory_path() / "krcl_abs.KYRDB").string();
    std::ofstream(existing).put('x');
    struct Case {
        std::vector<std::string> args;
        std::string file, password;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{"a.KYRDB", "b.KYRDB"}, "b.KYRDB", ""},              // the last name wins
        {{"-Psecret", "a.KYRDB"}, "a.KYRDB", "secret"},
        {{"a.KYRDB", "/Pone", "-Ptwo"}, "a.KYRDB", "two"},    // the last password wins
        {{"-pfoo", "/pbar", "-LOG", "/X", "a.KYRDB"}, "a.KYRDB", ""},  // lower-case p is no password
        {{"-P"}, "", ""},
        {{"a.KYRDB", existing}, existing, ""},                // an existing absolute path is a file
        {{"a.KYRDB", "/no/such/dir/x.KYRDB"}, "a.KYRDB", ""},
        {{"-P" + std::string(300, 'x')}, "", std::string(253, 'x')},
        {{std::string(300, 'n')}, std::string(300, 'n'), ""},  // a file name is never cut
    };
    for (const auto& c : cases) {
        const TKeyrollCommandLine cl = ReadKeyrollCommandLine(kr::TParameters(c.args));
        EXPECT_EQ(cl.FileName, c.file) << c.args.size();
        EXPECT_EQ(cl.Password, c.password) << c.args.size();
    }
    std::filesystem::remove(existing);
}

TEST(KeyrollCommandLine, PasswordTakesTheProgramCodepage) {
    // "ä" in UTF-8 is 0x84 in code page 850, as the password dialog would give it.
    const TKeyrollCommandLine cl = ReadKeyrollCommandLine(kr::TParameters({"-Pp\xC3\xA4"}));
    EXPECT_EQ(cl.Password, "p\x84");
}
