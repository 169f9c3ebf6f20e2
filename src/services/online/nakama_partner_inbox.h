#pragma once
// The dialogue's view of the partner inbox (partner_inbox.h) served by NakamaService:
// installed when the service wakes, removed when it goes.
namespace Brightfield {

void InstallPartnerInbox();
void UninstallPartnerInbox();

}  // namespace Brightfield
