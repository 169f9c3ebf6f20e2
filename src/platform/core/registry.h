#pragma once
// Component types by name, for scene files. Game code registers its types once, at file
// scope in the type's .cpp:
//
//   PLATFORM_COMPONENT(Brightfield::Loading, "Loading");
//   PLATFORM_SCREEN(Brightfield::SplashScreen, "SplashScreen");   // a scene's screen
//
// (Programs and tests that link the game library must link it whole, so that these
// registrations are kept: $<LINK_LIBRARY:WHOLE_ARCHIVE,bf_game>.)
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class Component;

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    static bool add(std::string name, std::type_index type, Factory factory, bool isScreen);
    static std::unique_ptr<Component> create(std::string_view name);
    static bool has(std::string_view name);
    static bool isScreen(std::string_view name);
    static bool isScreen(const Component& c);
    static std::string nameOf(const Component& c);  // "" when not registered
    static std::vector<std::string> names();
};

}  // namespace platform

#define PLATFORM_REGISTER_CAT2(a, b) a##b
#define PLATFORM_REGISTER_CAT(a, b) PLATFORM_REGISTER_CAT2(a, b)
#define PLATFORM_REGISTER_TYPE(Type, Name, Screen)                           \
    static const bool PLATFORM_REGISTER_CAT(platformRegistered_, __LINE__) = \
        ::platform::ComponentRegistry::add(                                  \
            Name, std::type_index(typeid(Type)),                             \
            [] { return std::unique_ptr<::platform::Component>(std::make_unique<Type>()); }, Screen)
#define PLATFORM_COMPONENT(Type, Name) PLATFORM_REGISTER_TYPE(Type, Name, false)
#define PLATFORM_SCREEN(Type, Name) PLATFORM_REGISTER_TYPE(Type, Name, true)
