// The base of the image links a hub hands out: which address it names for each way it listens,
// and the warning when phones and tablets could not open the links.
#include <gtest/gtest.h>

#include "hub/public_url.h"

namespace bfh = brightfield::hub;

namespace {

struct Case {
    const char* name;
    std::string configured, listen, route;
    bool devicesExpected;
    std::string url;
    bool warned;
};

}  // namespace

TEST(PublicUrl, NamesAnAddressTheExpectedDevicesCanOpen) {
    const Case cases[] = {
        {"loopback listen, one machine", "", "127.0.0.1", "192.168.1.20", false, "http://127.0.0.1:7350",
         false},
        {"loopback listen in a kiosk", "", "127.0.0.1", "192.168.1.20", true, "http://127.0.0.1:7350", true},
        {"explicit url wins", "http://fair.example:8080/", "0.0.0.0", "192.168.1.20", false,
         "http://fair.example:8080", false},
        {"explicit url in a kiosk", "http://192.168.1.5:7350", "127.0.0.1", "", true,
         "http://192.168.1.5:7350", false},
        {"explicit loopback url beyond loopback", "http://localhost:7350", "0.0.0.0", "10.0.0.2", false,
         "http://localhost:7350", true},
        {"all addresses: the default route's", "", "0.0.0.0", "192.168.1.20", false,
         "http://192.168.1.20:7350", false},
        {"all IPv6 addresses: the default route's", "", "::", "10.1.2.3", false, "http://10.1.2.3:7350",
         false},
        {"all addresses, no network", "", "0.0.0.0", "", false, "http://127.0.0.1:7350", true},
        {"a specific address", "", "10.20.30.40", "192.168.1.20", false, "http://10.20.30.40:7350", false},
        {"a specific IPv6 address", "", "fd00::7", "", false, "http://[fd00::7]:7350", false},
        {"another loopback address", "", "127.0.0.2", "192.168.1.20", false, "http://127.0.0.2:7350", false},
    };
    for (const Case& c : cases) {
        bfh::PublicUrl chosen =
            bfh::choosePublicUrl(c.configured, c.listen, 7350, c.route, c.devicesExpected);
        EXPECT_EQ(chosen.url, c.url) << c.name;
        EXPECT_EQ(!chosen.warning.empty(), c.warned) << c.name << ": " << chosen.warning;
        if (c.warned) {
            EXPECT_NE(chosen.warning.find("WARNING"), std::string::npos) << c.name;
            EXPECT_NE(chosen.warning.find("[hub] public_url"), std::string::npos) << c.name;
        }
    }
}

TEST(PublicUrl, TheMachinesNetworkAddressIsNeverLoopback) {
    std::string address = bfh::networkAddress();
    if (address.empty()) GTEST_SKIP() << "this machine has no network interface but the loopback";
    EXPECT_FALSE(bfh::isLoopbackAddress(address)) << address;
}
