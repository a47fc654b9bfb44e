#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program_version.h"

namespace lorevane::app {
namespace {

const settings::SiteAddresses built_in{"http://127.0.0.1:8790", "http://127.0.0.1:8790/releases"};

struct Outcome {
    CommandLine command_line;
    std::string out;
    std::string err;
};

Outcome read(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "lorevane");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    CommandLine command_line = read_command_line(static_cast<int>(arguments.size()), argv.data(),
                                                 built_in, std::string(release_version));
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {std::move(command_line), std::move(out), std::move(err)};
}

TEST(CommandLineTest, AddressOptionsReplaceTheBuiltInAddressesForTheRun) {
    struct Case {
        std::vector<std::string> arguments;
        std::string site;
        std::string version_page;
    };
    const Case cases[] = {
        {{}, built_in.site_base_url, built_in.update_page_url},
        {{"--site", "http://novels.example:8080"},
         "http://novels.example:8080",
         built_in.update_page_url},
        // The site's paths are joined to it with a "/" of their own.
        {{"--site=HTTPS://novels.example/"}, "HTTPS://novels.example", built_in.update_page_url},
        {{"--site", "http://[::1]:65535"}, "http://[::1]:65535", built_in.update_page_url},
        {{"--site", "http://novels-2.example_site.test:1"},
         "http://novels-2.example_site.test:1",
         built_in.update_page_url},
        {{"--version-page", "http://127.0.0.1:9/releases/"},
         built_in.site_base_url,
         "http://127.0.0.1:9/releases/"},
        {{"--version-page=https://a.example/v?x=1", "--site", "http://b.example/"},
         "http://b.example",
         "https://a.example/v?x=1"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = read(c.arguments);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(outcome.command_line.exit_code, std::nullopt) << shown;
        EXPECT_EQ(outcome.command_line.addresses.site_base_url, c.site) << shown;
        EXPECT_EQ(outcome.command_line.addresses.update_page_url, c.version_page) << shown;
        EXPECT_EQ(outcome.out + outcome.err, "") << shown;
    }
}

// A file, or a novel by its id, opens in the reader at the start.
TEST(CommandLineTest, AFileOrAnIdIsReadAtTheStart) {
    const std::pair<std::vector<std::string>, ReadRequest> cases[] = {
        {{}, {}},
        {{"/d/书.zip"}, {"/d/书.zip", ""}},
        {{"--read", "230001"}, {"", "230001"}},
        {{"--read=230001", "--site", "http://b.example"}, {"", "230001"}},
    };
    for (const auto& [arguments, wanted] : cases) {
        const Outcome outcome = read(arguments);
        const std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(outcome.command_line.exit_code, std::nullopt) << shown << outcome.err;
        EXPECT_EQ(outcome.command_line.read, wanted) << shown;
    }
}

TEST(CommandLineTest, AMistakePrintsTheUsageAndEndsWithTwo) {
    const std::vector<std::string> mistakes[] = {
        {"--bogus"},
        {"-x"},
        {"one", "two"},
        {"--read"},
        {"--read", ""},
        {"--read", "230001", "书.zip"},
        {"--site"},
        {"--site", "127.0.0.1:8790"},
        {"--site", "ftp://novels.example"},
        {"--site", "http://"},
        {"--site", "https:///releases"},
        {"--site", "http://novels .example"},
        {"--site", "http://novels.example/\x7f"},
        // A site address is a scheme, a host and a port: anything more would be kept in front
        // of every path the program joins to it.
        {"--site", "http://user:secret@novels.example"},
        {"--site", "http://novels.example@other.example"},
        {"--site", "http://novels.example/library"},
        {"--site", "http://novels.example/library//"},
        {"--site", "http://novels.example//"},
        {"--site", "http://novels.example/?q=1"},
        {"--site", "http://novels.example?q=1"},
        {"--site", "http://novels.example#top"},
        {"--site", "http://novels.example:0"},
        {"--site", "http://novels.example:65536"},
        {"--site", "http://novels.example:99999999999999999999"},
        {"--site", "http://novels.example:"},
        {"--site", "http://novels.example:80a"},
        {"--site", "http://novels.example:+80"},
        {"--site", "http://[::1"},
        {"--site", "http://[::1]8790"},
        {"--site", "http://[]:8790"},
        {"--version-page", "http://例子.example/releases"},
        {"--version-page", "file:///etc/passwd"},
        {"--version-page", ""},
    };
    for (const auto& arguments : mistakes) {
        const Outcome outcome = read(arguments);
        const std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(outcome.command_line.exit_code, 2) << shown;
        EXPECT_EQ(outcome.out, "") << shown;
        EXPECT_EQ(outcome.err.rfind("lorevane: ", 0), 0U) << shown << outcome.err;
        EXPECT_NE(outcome.err.find("Usage: lorevane"), std::string::npos) << shown;
    }
}

TEST(CommandLineTest, HelpAndVersionPrintAndEndWithZero) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = read({help});
        EXPECT_EQ(outcome.command_line.exit_code, 0);
        EXPECT_EQ(outcome.err, "");
        for (const std::string& part :
             {std::string("Usage: lorevane"), std::string("--site <URL>"),
              std::string("--version-page <URL>"), std::string("--version"), built_in.site_base_url,
              built_in.update_page_url}) {
            EXPECT_NE(outcome.out.find(part), std::string::npos) << help << ": " << part;
        }
    }
    for (const char* version : {"--version", "-v"}) {
        const Outcome outcome = read({version, "--site", "http://ignored.example"});
        EXPECT_EQ(outcome.command_line.exit_code, 0);
        EXPECT_EQ(outcome.out, "lorevane " + std::string(release_version) + "\n");
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
}  // namespace lorevane::app
