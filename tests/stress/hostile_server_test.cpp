// The hostile player against the brightfield-hub program on its own: one test per group of
// attacks, each against a fresh hub process. Afterwards the hub still serves, and every check
// of the group held (nothing of another player read or deleted, nobody heard as someone else,
// refusals instead of internal errors).
#include <gtest/gtest.h>

#include "fault_harness.h"
#include "hostile/hostile.h"

namespace hostile {
void PrintTo(const Group& group, std::ostream* out) { *out << group.name; }
}  // namespace hostile

namespace {

class HostileServer : public ::testing::TestWithParam<hostile::Group> {};

TEST_P(HostileServer, EveryCheckHoldsAndTheHubStaysUp) {
    faults::TempDir dir(std::string("hostile_") + GetParam().name);
    const uint16_t port = faults::freePort();
    faults::HubProcess hub(dir.path() / "hub");
    ASSERT_TRUE(hub.start(port)) << "the hub program does not start";
    hostile::Address address;
    address.port = port;
    address.serverKey = "faultkey123";
    hostile::Findings findings;
    GetParam().run(address, findings);
    EXPECT_GT(findings.probes, 0);
    for (const auto& v : findings.violations) ADD_FAILURE() << v;
    EXPECT_TRUE(hostile::healthy(address)) << "the hub stopped answering";
    if (HasFailure()) dir.keep();
}

INSTANTIATE_TEST_SUITE_P(Groups, HostileServer, ::testing::ValuesIn(hostile::serverGroups()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
