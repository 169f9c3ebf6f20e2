/*
 * Answers login and e-mail registration inside the request hook itself, so the response operation
 * has run before the hook returns; the password and the e-mail address play no part in the
 * outcome.
 */
#include "services/online/dummy_service.h"

#include "platform/core/fields.h"
#include "platform/core/registry.h"

PLATFORM_COMPONENT(Brightfield::DummyService, "DummyService");

namespace Brightfield {

void DummyService::declare(platform::Fields& f) {
    Cloud::declare(f);
    f.bind("authenticateResult", authenticateResult);
}

void DummyService::LoginRequest(const std::string& username, const std::string& password) {
    (void)password;
    // The username doubles as the display name, and the user id stays empty.
    LoginResponse(authenticateResult, username, "");
}

void DummyService::RegisterEmailRequest(const std::string& username, const std::string& email,
                                        const std::string& password) {
    (void)email;
    (void)password;
    RegisterEmailResponse(authenticateResult, username, "");
}

}  // namespace Brightfield
