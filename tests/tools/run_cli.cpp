/*
 * Starts the zev-cli program with posix_spawn, its stdout and stderr going to two temporary files,
 * waits for it, then reads the files back and deletes them. The arguments and the environment are
 * first built as strings and then as the null-terminated pointer arrays the call takes.
 */
#include "tools/run_cli.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zev::test {

namespace {

// A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProcessResult runCliProcess(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& extraEnv) {
    // The pid keeps test processes running side by side apart, the counter the calls within one
    // process.
    static std::atomic<int> counter{0};
    const auto base =
        std::filesystem::temp_directory_path() /
        ("zev_cli_run_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    const std::string outPath = base.string() + ".out", errPath = base.string() + ".err";

    std::vector<std::string> argStore = {ZEV_CLI_PATH};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers lead into argStore, which must not change from here until the spawn.
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", std::to_string(kRunEpoch)}};
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        // emplace() keeps a key already there, so the fixed SOURCE_DATE_EPOCH wins over an
        // inherited one; extraEnv, assigned below, wins over both.
        if (eq != std::string::npos) env.emplace(kv.substr(0, eq), kv.substr(eq + 1));
    }
    for (const auto& [k, v] : extraEnv)
        env[k] = v;
    std::vector<std::string> envStore;
    for (const auto& [k, v] : env)
        envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input ends at once, and files instead of pipes mean the child cannot block on a full pipe
    // while waitpid() waits.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    ProcessResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, ZEV_CLI_PATH, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int st = 0;
        if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

}  // namespace zev::test
