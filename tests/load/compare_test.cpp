// brightfield-hub-load given two servers: against two hubs on loopback it prints one table
// with both servers' columns for every inbox call and no errors; a server refusing its key, or a
// command line naming the servers wrongly, is reported as such.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "hub_fixture.h"
#include "program_run.h"

namespace {

// A hub as a load run starts it: no request rates, the inbox's sender quotas lifted.
void loadRunSettings(bfh::Options& o) {
    o.rates = bfh::RateLimits::unlimited();
    o.runtimeEnv["inbox_sender_messages"] = "100000";
    o.runtimeEnv["inbox_sender_bytes"] = "100000000";
}

std::string url(const TestHub& hub) { return "http://127.0.0.1:" + std::to_string(hub.port()); }

// A short comparison: a few clients, half a second a call on each server in two rounds.
ProgramRun compare(const TestHub& first, const TestHub& second, const std::string& secondKey = "defaultkey") {
    return runProgram({BF_LOAD_PROGRAM, "--url", url(first), "--url", url(second), "--key", "defaultkey",
                       "--key", secondKey, "--clients", "4", "--duration", "0.5", "--rounds", "2", "--rooms",
                       "20"});
}

TEST(LoadComparison, TwoHubsComeOutSideBySideForEveryInboxCallWithoutErrors) {
    TestHub a(loadRunSettings), b(loadRunSettings);
    ProgramRun run = compare(a, b);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("  A: 127.0.0.1:" + std::to_string(a.port()) + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  B: 127.0.0.1:" + std::to_string(b.port()) + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("A req/s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("B req/s"), std::string::npos) << run.out;
    // call, then for A and for B: req/s, p50, p99, errors; then the two ratios
    const std::regex row(
        R"(^  (.+?) +(\d+) +([\d.]+) +([\d.]+) +(\d+) +(\d+) +([\d.]+) +([\d.]+) +(\d+) +([\d.]+) +([\d.]+)$)");
    std::vector<std::string> calls;
    for (const auto& line : linesOf(run.out)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        calls.push_back(m[1]);
        EXPECT_GT(std::stoi(m[2]), 0) << line;
        EXPECT_EQ(m[5], "0") << line;
        EXPECT_GT(std::stoi(m[6]), 0) << line;
        EXPECT_EQ(m[9], "0") << line;
        EXPECT_GT(std::stod(m[10]), 0) << line;
        EXPECT_GT(std::stod(m[11]), 0) << line;
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"send (20 rooms)", "retrieve (10 in room)",
                                               "delete (after a send)", "retrieve (1000 in room)"}))
        << run.out;
    // The large room holds all 1000 messages; a retrieve lists as many as the module's reply bound.
    EXPECT_NE(run.out.find("lists 500 messages on A, 500 on B"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("error"), std::string::npos) << run.out;
}

TEST(LoadComparison, AServerRefusingTheKeyIsNamedAndTheRunFails) {
    TestHub a(loadRunSettings), b(loadRunSettings);
    ProgramRun run = compare(a, b, "not-the-key");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("could not all authenticate on B (127.0.0.1:" + std::to_string(b.port()) + ")"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("B error: authenticate: 401"), std::string::npos) << run.out;
}

TEST(LoadComparison, CommandLinesNamingTheServersWronglyAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--url", "http://127.0.0.1:1", "--url", "http://127.0.0.1:2", "--mode", "send"},
         "--mode loads one server; two --url compare them"},
        {{"--url", "http://127.0.0.1:1", "--url", "http://127.0.0.1:2", "--url", "http://127.0.0.1:3"},
         "--url names at most two servers"},
        {{"--key", "a", "--key", "b", "--key", "c"}, "--key names at most two servers"},
        {{"--url", "http://127.0.0.1:1", "--key", "a", "--key", "b"}, "a second --key needs a second --url"},
        {{"--url", "http://127.0.0.1:port"}, "--url wants http://HOST:PORT, not \"http://127.0.0.1:port\""},
        {{"--url", "http://127.0.0.1:70000"}, "--url wants http://HOST:PORT"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{BF_LOAD_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runProgram(args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find("brightfield-hub-load: " + c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.says;
    }
}

}  // namespace
