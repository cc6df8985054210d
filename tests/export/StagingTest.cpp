// The hidden files and folders of exports: removed when the process is ended by SIGTERM or
// SIGINT, and, left by one killed outright, removed by the next export that meets them.

#include "exporting/Staging.h"

#include "ExportSupport.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace export_testing;
using testing_support::TTempDir;

namespace {

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A process that registers a folder holding a file and a file beside it, then is ended by
// signal: both go, and the process ends as the signal ends it.
TEST(Staging, RemovedWhenEndedBySignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        TTempDir dir;
        const std::string folder = dir.Join(exporting::HiddenPrefix() + "abcdef");
        const std::string file = dir.Join(exporting::HiddenPrefix() + "0123456789abcdef.part");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::filesystem::create_directory(folder);
            enc::WriteFile(folder + "/walker-sheet.png", {1, 2, 3});
            enc::WriteFile(file, {1});
            const exporting::TRemovedOnSignal a(folder), b(file);
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(std::filesystem::exists(folder)) << signal;
        EXPECT_FALSE(std::filesystem::exists(file)) << signal;
    }
}

// What an export killed outright left behind goes when the next export writes into its folder:
// only what a process on this machine that no longer runs left, never a running export's.
TEST(Staging, LeftoversOfEndedProcessesRemoved) {
    const std::string runs[] = {"-o OUT/x.png", "--all OUT"};
    for (const std::string& args : runs) {
        TTempDir dir;
        const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
        const std::string out = dir.Join("out");
        const std::string sub = args.starts_with("--all") ? out + "/v" : out;
        std::filesystem::create_directories(sub);
        const pid_t ended = EndedProcess();
        const std::string gone[] = {exporting::HiddenPrefix(ended) + "0123456789abcdef.part",
                                    exporting::HiddenPrefix(ended) + "Xy12Zq"};
        const std::string kept[] = {exporting::HiddenPrefix() + "0123456789abcdef.part",
                                    ".pixmoor-zzzzzzzz-" + std::to_string(ended) + "-Xy12Zq",
                                    ".pixmoor-0123456789abcdef.part"};
        enc::WriteFile(sub + "/" + gone[0], {1});
        std::filesystem::create_directory(sub + "/" + gone[1]);
        enc::WriteFile(sub + "/" + gone[1] + "/x.png", {1});
        for (const std::string& name : kept)
            enc::WriteFile(sub + "/" + name, {1});
        std::string command = args;
        command.replace(command.find("OUT"), 3, out);
        const TRun run = Export(command + " " + view);
        ASSERT_EQ(run.Status, 0) << run.Out;
        for (const std::string& name : gone)
            EXPECT_FALSE(std::filesystem::exists(sub + "/" + name)) << args << ": " << name;
        for (const std::string& name : kept)
            EXPECT_TRUE(std::filesystem::exists(sub + "/" + name)) << args << ": " << name;
    }
}

} // namespace
