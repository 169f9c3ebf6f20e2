#pragma once
// What the game needs before its first scene, once the engine has its settings and content
// folders: the localization table, the analytics endpoint and the per-frame network poll.
namespace Brightfield {

void SetUpGame();

// Polls the HTTP transfers once per frame (in the engine's poll phase). Idempotent.
void PollNetworkEachFrame();

}  // namespace Brightfield
