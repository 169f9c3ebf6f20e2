#pragma once
// What the game needs before its first scene, once the engine has its settings and content
// folders: the localization table and the analytics endpoint.
namespace Brightfield {

void SetUpGame();

}  // namespace Brightfield
