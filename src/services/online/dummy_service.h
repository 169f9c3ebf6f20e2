#pragma once
// DummyService: the Cloud implementation that needs no server. Login and e-mail
// registration end at once with `authenticateResult`; the other hooks keep Cloud's defaults
// (a device registration never ends, an upload never completes).
#include <string>

#include "services/online/cloud.h"

namespace Brightfield {

class DummyService : public Cloud {
public:
    bool authenticateResult = true;

protected:
    void declare(platform::Fields& f) override;
    bool IsServiceReady() override { return true; }
    void LoginRequest(const std::string& username, const std::string& password) override;
    void RegisterEmailRequest(const std::string& username, const std::string& email,
                              const std::string& password) override;
};

}  // namespace Brightfield
