#pragma once
// Network namespaces joined by a veth pair, for tests that play devices of one event network
// on this machine: made with iproute2 (root only), every namespace removed again by the
// destructor. A test skips with the reason in `problem` when the network cannot be made.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"

namespace testsupport {

class TestNetwork {
public:
    static constexpr const char* kIp = "/usr/sbin/ip";

    // `dir` holds the output of the commands run (for the reasons of a failure).
    explicit TestNetwork(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~TestNetwork() { remove(); }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Two namespaces named `first` and `second` (a per-process tag before each), joined by a
    // veth pair with the addresses `firstAddress` and `secondAddress` on a /24; the first has its
    // default route through the second (where a hub finds its network address). False, with
    // `problem` set, when that cannot be done here.
    bool make(const std::string& first, const std::string& firstAddress, const std::string& second,
              const std::string& secondAddress) {
        if (::geteuid() != 0) return fail("network namespaces need root");
        if (!std::filesystem::exists(kIp)) return fail(std::string("no ") + kIp + " (iproute2)");
        const std::string tag = "bfk" + std::to_string(::getpid());
        first_ = tag + first;
        second_ = tag + second;
        for (const auto& name : {first_, second_}) {
            if (!run({kIp, "netns", "add", name})) return fail("ip netns add failed: " + lastOutput());
            made_.push_back(name);
        }
        const std::string firstEnd = tag + first.substr(0, 1), secondEnd = tag + second.substr(0, 1);
        const std::vector<std::vector<std::string>> steps = {
            {kIp, "link", "add", firstEnd, "netns", first_, "type", "veth", "peer", "name", secondEnd,
             "netns", second_},
            {kIp, "-n", first_, "addr", "add", firstAddress + "/24", "dev", firstEnd},
            {kIp, "-n", second_, "addr", "add", secondAddress + "/24", "dev", secondEnd},
            {kIp, "-n", first_, "link", "set", "lo", "up"},
            {kIp, "-n", second_, "link", "set", "lo", "up"},
            {kIp, "-n", first_, "link", "set", firstEnd, "up"},
            {kIp, "-n", second_, "link", "set", secondEnd, "up"},
            {kIp, "-n", first_, "route", "add", "default", "via", secondAddress},
        };
        for (const auto& step : steps)
            if (!run(step)) return fail("the test network cannot be made: " + lastOutput());
        return true;
    }

    // Deletes the namespaces made (their processes' network goes with them); before `dir` goes.
    void remove() {
        for (const auto& name : made_) run({kIp, "netns", "del", name});
        made_.clear();
    }

    const std::string& first() const { return first_; }
    const std::string& second() const { return second_; }

    // `args` as a command run in the namespace `name`.
    static std::vector<std::string> in(const std::string& name, std::vector<std::string> args) {
        args.insert(args.begin(), {kIp, "netns", "exec", name});
        return args;
    }

    // Runs a command to its end; true when it exits with 0 within a minute.
    bool run(const std::vector<std::string>& args) {
        ChildProcess child;
        if (!child.start(args, inheritedEnvironment(), {}, dir_ / "command.txt")) return false;
        return child.wait(60) == 0;
    }
    // What the last command run printed.
    std::string lastOutput() const {
        std::ifstream in(dir_ / "command.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string problem;

private:
    bool fail(std::string why) {
        problem = std::move(why);
        return false;
    }

    std::filesystem::path dir_;
    std::string first_, second_;
    std::vector<std::string> made_;
};

}  // namespace testsupport
