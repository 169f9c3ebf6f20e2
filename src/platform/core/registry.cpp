/*
 * Keeps two tables that add() fills together: name to factory and screen flag, and C++ type to
 * name. Creation goes through the first; nameOf() uses the second to get from a live component
 * back to its name. They sit in a function-local static, built on first use, so add() works from
 * static initializers in other source files.
 */
#include "platform/core/registry.h"

#include <map>
#include <typeinfo>

#include "platform/base/log.h"
#include "platform/core/component.h"

namespace platform {
namespace {
struct Entry {
    std::type_index type;
    ComponentRegistry::Factory factory;
    bool screen;
};
struct Table {
    std::map<std::string, Entry, std::less<>> byName;
    std::map<std::type_index, std::string> byType;
};
Table& table() {
    static Table t;
    return t;
}
}  // namespace

bool ComponentRegistry::add(std::string name, std::type_index type, Factory factory, bool isScreen) {
    auto& t = table();
    if (t.byName.count(name)) {
        log("Component type registered twice: " + name);
        return false;
    }
    // An existing entry is kept, so a type registered under two names can be created by either,
    // while nameOf() reports the first.
    t.byType.emplace(type, name);
    t.byName.emplace(std::move(name), Entry{type, std::move(factory), isScreen});
    return true;
}

std::unique_ptr<Component> ComponentRegistry::create(std::string_view name) {
    auto& t = table();
    auto it = t.byName.find(name);
    if (it == t.byName.end()) return nullptr;
    return it->second.factory();
}

bool ComponentRegistry::has(std::string_view name) { return table().byName.count(name) > 0; }

bool ComponentRegistry::isScreen(std::string_view name) {
    auto& t = table();
    auto it = t.byName.find(name);
    return it != t.byName.end() && it->second.screen;
}

bool ComponentRegistry::isScreen(const Component& c) { return isScreen(nameOf(c)); }

std::string ComponentRegistry::nameOf(const Component& c) {
    auto& t = table();
    auto it = t.byType.find(std::type_index(typeid(c)));
    return it == t.byType.end() ? std::string() : it->second;
}

std::vector<std::string> ComponentRegistry::names() {
    std::vector<std::string> out;
    for (auto& [n, e] : table().byName) out.push_back(n);
    return out;
}

}  // namespace platform
