/*
 * Connects the dialogue's PartnerInbox interface to the static calls of NakamaService, so that the
 * dialogue needs no knowledge of the service. The adapter holds no state of its own: each call is
 * passed straight on. NakamaService installs it on waking and uninstalls it on destruction, and a
 * weak pointer remembers which adapter was installed from here.
 */
#include "services/online/nakama_partner_inbox.h"

#include <memory>

#include "services/online/nakama_service.h"
#include "services/online/partner_inbox.h"

namespace Brightfield {

namespace {

class NakamaPartnerInbox final : public PartnerInbox {
public:
    bool IsConnected() const override { return NakamaService::IsConnected(); }
    std::string ID() const override { return NakamaService::ID(); }
    std::string RoomName() const override { return NakamaService::RoomName; }
    void SendInbox(const std::string& roomName, const std::string& recipientId, const std::string& command,
                   const Json& data, Reply onSent, Failed onFailed) override {
        NakamaService::SendInbox(roomName, recipientId, command, data, std::move(onSent),
                                 std::move(onFailed));
    }
    void LoadInbox(const std::string& roomName, Reply onLoaded) override {
        // No failure callback is passed on, so a failed load is only logged and onLoaded does not
        // run.
        NakamaService::LoadInbox(roomName, std::move(onLoaded));
    }
};

std::weak_ptr<NakamaPartnerInbox>& installedHere() {
    static std::weak_ptr<NakamaPartnerInbox> inbox;
    return inbox;
}

}  // namespace

void InstallPartnerInbox() {
    auto inbox = std::make_shared<NakamaPartnerInbox>();
    // This must come before the move below, which leaves inbox empty.
    installedHere() = inbox;
    PartnerInbox::Install(std::move(inbox));
}

void UninstallPartnerInbox() {
    // Only when the installed client is still this service's (tests may install their own).
    auto ours = installedHere().lock();
    if (ours && &PartnerInbox::Current() == ours.get()) PartnerInbox::Install(nullptr);
}

}  // namespace Brightfield
