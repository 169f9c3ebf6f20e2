#pragma once
// Fields: what a component declares so that scene files can fill it, and the handlers that
// buttons name. A component overrides declare():
//
//   void declare(platform::Fields& f) override {
//       BaseScreen::declare(f);
//       f.bind("sentence", sentence);          // Ref<Text>: filled from an object path
//       f.bind("panBackgroundTime", panBackgroundTime);
//       f.handler("Back", [this] { Back(); });
//       f.handler("Rate", [this](const platform::FieldValue& arg) { Rate(arg.get<int>()); });
//   }
//
// Records (plain structs in arrays such as `avatars`) declare their fields the same way with
// a public `void declare(platform::Fields& f)`.
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/color.h"
#include "platform/base/math.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/io/resources.h"

namespace platform {

using FieldValue = nlohmann::json;

class Component;

// Where a field is being filled from: used to resolve paths and to name errors.
struct BindContext {
    std::string file;  // "Splash.json"
    GameObject* self = nullptr;
    // Resolves an object path of the file (nullptr when it names nothing).
    std::function<GameObject*(std::string_view path)> resolve;
    Component* screen = nullptr;  // the scene's screen, for button handlers
};

class Fields;

template <class T>
concept Record = requires(T& t, Fields& f) {
    t.declare(f);
};

template <class T>
struct FieldCodec;  // bool read(const FieldValue&, T&, BindContext&, std::string& error)

class Fields {
public:
    using Reader = std::function<bool(const FieldValue&, BindContext&, std::string& error)>;

    template <class T>
    void bind(std::string name, T& field) {
        add(std::move(name), [&field](const FieldValue& v, BindContext& cx, std::string& err) {
            return FieldCodec<T>::read(v, field, cx, err);
        });
    }
    // An enum read from its number or from one of these names.
    template <class E>
    requires std::is_enum_v<E>
    void bind(std::string name, E& field, std::initializer_list<std::pair<std::string_view, E>> names) {
        std::vector<std::pair<std::string, E>> table;
        for (auto& [n, e] : names) table.emplace_back(std::string(n), e);
        add(std::move(name), [&field, table](const FieldValue& v, BindContext&, std::string& err) {
            if (v.is_number_integer()) {
                field = static_cast<E>(v.get<long long>());
                return true;
            }
            if (v.is_string())
                for (auto& [n, e] : table)
                    if (n == v.get<std::string>()) {
                        field = e;
                        return true;
                    }
            err = "not one of the names of this enumeration: " + v.dump();
            return false;
        });
    }
    // Any reader of your own.
    void bindWith(std::string name, Reader reader) { add(std::move(name), std::move(reader)); }

    void handler(std::string name, std::function<void()> fn);
    void handler(std::string name, std::function<void(const FieldValue&)> fn);

    const Reader* reader(std::string_view name) const;
    const std::function<void(const FieldValue&)>* findHandler(std::string_view name) const;
    std::vector<std::string> names() const;

    // Fills the declared fields from a JSON object; every problem is appended to errors as
    // "field: message" (prefixed with `prefix`).
    void read(const FieldValue& object, BindContext& cx, std::vector<std::string>& errors,
              const std::string& prefix = {}) const;

private:
    void add(std::string name, Reader reader);
    std::vector<std::pair<std::string, Reader>> fields_;
    std::vector<std::pair<std::string, std::function<void(const FieldValue&)>>> handlers_;
};

// ---- codecs ----

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) struct FieldCodec<T> {
    static bool read(const FieldValue& v, T& out, BindContext&, std::string& err) {
        if (!v.is_number()) {
            err = "expected a number, got " + v.dump();
            return false;
        }
        if constexpr (std::is_integral_v<T>) {
            if (!v.is_number_integer()) {
                err = "expected a whole number, got " + v.dump();
                return false;
            }
        }
        out = v.get<T>();
        return true;
    }
};

template <class T>
requires std::is_enum_v<T>
struct FieldCodec<T> {
    static bool read(const FieldValue& v, T& out, BindContext&, std::string& err) {
        if (!v.is_number_integer()) {
            err = "expected the enumeration's number, got " + v.dump();
            return false;
        }
        out = static_cast<T>(v.get<long long>());
        return true;
    }
};

template <>
struct FieldCodec<bool> {
    static bool read(const FieldValue& v, bool& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<std::string> {
    static bool read(const FieldValue& v, std::string& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<Vec2> {
    static bool read(const FieldValue& v, Vec2& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<Vec3> {
    static bool read(const FieldValue& v, Vec3& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<Rect> {
    static bool read(const FieldValue& v, Rect& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<Color> {
    static bool read(const FieldValue& v, Color& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<SpritePtr> {
    static bool read(const FieldValue& v, SpritePtr& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<AudioClipPtr> {
    static bool read(const FieldValue& v, AudioClipPtr& out, BindContext&, std::string& err);
};
template <>
struct FieldCodec<std::shared_ptr<Texture>> {
    static bool read(const FieldValue& v, std::shared_ptr<Texture>& out, BindContext&, std::string& err);
};

// Resolves an object path for Ref fields.
bool readObjectPath(const FieldValue& v, GameObject*& out, BindContext& cx, std::string& err);

template <class T>
struct FieldCodec<Ref<T>> {
    static bool read(const FieldValue& v, Ref<T>& out, BindContext& cx, std::string& err) {
        GameObject* object = nullptr;
        if (!readObjectPath(v, object, cx, err)) return false;
        if (!object) {
            out = nullptr;
            return true;
        }
        if constexpr (std::is_same_v<T, GameObject>) {
            out = Ref<T>(object);
        } else {
            T* c = object->getComponent<T>();
            if (!c) {
                err = "object \"" + v.get<std::string>() + "\" has no component of the field's type";
                return false;
            }
            out = Ref<T>(c);
        }
        return true;
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static bool read(const FieldValue& v, std::vector<T>& out, BindContext& cx, std::string& err) {
        if (!v.is_array()) {
            err = "expected an array, got " + v.dump();
            return false;
        }
        std::vector<T> result(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            std::string e;
            if (!FieldCodec<T>::read(v[i], result[i], cx, e)) {
                err = "[" + std::to_string(i) + "]: " + e;
                return false;
            }
        }
        out = std::move(result);
        return true;
    }
};

template <Record T>
struct FieldCodec<T> {
    static bool read(const FieldValue& v, T& out, BindContext& cx, std::string& err) {
        if (!v.is_object()) {
            err = "expected an object of fields, got " + v.dump();
            return false;
        }
        Fields f;
        out.declare(f);
        std::vector<std::string> errors;
        f.read(v, cx, errors);
        if (errors.empty()) return true;
        err = errors.front();
        for (size_t i = 1; i < errors.size(); ++i) err += "; " + errors[i];
        return false;
    }
};

}  // namespace platform
