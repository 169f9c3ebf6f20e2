#pragma once
// A certificate authority made at test time and a server certificate it signs, as PEM text.
#include <string>
#include <vector>

namespace testsupport {

struct TlsIdentity {
    std::string certificatePem;  // the server certificate
    std::string privateKeyPem;   // its key
};

struct TestCa {
    std::string caPem;   // the authority's certificate (what a client trusts)
    TlsIdentity server;  // certificate for the given names, signed by the authority
};

// names: subject alternative names in OpenSSL form, e.g. {"DNS:localhost", "IP:127.0.0.1"}.
TestCa makeTestCa(const std::vector<std::string>& names);

// Writes text to a fresh file in the temporary folder and returns its path.
std::string writeTempFile(const std::string& stem, const std::string& text);

}  // namespace testsupport
