#pragma once
// Runs the zev-cli program as a process, as a user's shell would, and collects what it wrote.
#include <map>
#include <string>
#include <vector>

namespace zev::test {

struct ProcessResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// `env` is added to the test's own environment (SOURCE_DATE_EPOCH fixed unless given).
ProcessResult runCliProcess(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {});

// The processing date every run of the tests uses.
inline constexpr long long kRunEpoch = 1700000000;

}  // namespace zev::test
