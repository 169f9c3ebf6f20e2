#pragma once
namespace platform {
// Registers the engine's own component types (Image, Text, Button, ...) by name; safe to
// call more than once. Scene loading calls it.
void registerEngineComponents();
}  // namespace platform
