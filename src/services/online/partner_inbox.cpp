/*
 * Keeps the single process-wide inbox client and answers with a do-nothing offline one while none
 * is installed, so callers need no null check.
 */
#include "services/online/partner_inbox.h"

namespace Brightfield {
namespace {

class OfflineInbox final : public PartnerInbox {
public:
    bool IsConnected() const override { return false; }
    std::string ID() const override { return {}; }
    std::string RoomName() const override { return {}; }
    void SendInbox(const std::string&, const std::string&, const std::string&, const Json&, Reply,
                   Failed) override {}
    void LoadInbox(const std::string&, Reply) override {}
};

std::shared_ptr<PartnerInbox>& installed() {
    static std::shared_ptr<PartnerInbox> inbox;
    return inbox;
}

}  // namespace

// The reference does not own the client: a later Install() can destroy it, so fetch it for each
// use.
PartnerInbox& PartnerInbox::Current() {
    static OfflineInbox offline;
    auto& inbox = installed();
    return inbox ? *inbox : offline;
}

void PartnerInbox::Install(std::shared_ptr<PartnerInbox> inbox) { installed() = std::move(inbox); }

}  // namespace Brightfield
