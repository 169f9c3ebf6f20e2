/*
 * Stores the readers and handlers that a component or record declares, and turns JSON values into
 * typed fields. Fields::read() finds the reader for each key and runs it; readers made by the
 * plain bind() end in a FieldCodec, several of which are defined here. A codec that fails returns
 * false with a message, and read() puts the prefix and key in front of it. Readers made by bind()
 * hold references to the fields they fill, so they must not be used after the owner of those
 * fields is gone.
 */
#include "platform/core/fields.h"

#include "platform/io/resources.h"

namespace platform {

void Fields::add(std::string name, Reader reader) {
    // A replaced entry keeps its place, so names() reports the order in which names were first
    // declared.
    for (auto& [n, r] : fields_)
        if (n == name) {
            r = std::move(reader);  // a derived class re-declares a field
            return;
        }
    fields_.emplace_back(std::move(name), std::move(reader));
}

void Fields::handler(std::string name, std::function<void()> fn) {
    // The wrapper drops the argument, so both kinds of handler share one list and are called the
    // same way.
    handler(std::move(name),
            std::function<void(const FieldValue&)>([fn = std::move(fn)](const FieldValue&) { fn(); }));
}

void Fields::handler(std::string name, std::function<void(const FieldValue&)> fn) {
    for (auto& [n, h] : handlers_)
        if (n == name) {
            // The last declaration wins, which lets a derived class that calls its base's declare
            // first replace a base handler.
            h = std::move(fn);
            return;
        }
    handlers_.emplace_back(std::move(name), std::move(fn));
}

const Fields::Reader* Fields::reader(std::string_view name) const {
    // The pointer returned leads into the vector, so a later declaration can invalidate it; use it
    // before adding more fields.
    for (auto& [n, r] : fields_)
        if (n == name) return &r;
    return nullptr;
}

const std::function<void(const FieldValue&)>* Fields::findHandler(std::string_view name) const {
    for (auto& [n, h] : handlers_)
        if (n == name) return &h;
    return nullptr;
}

std::vector<std::string> Fields::names() const {
    std::vector<std::string> out;
    for (auto& [n, r] : fields_) out.push_back(n);
    return out;
}

void Fields::read(const FieldValue& object, BindContext& cx, std::vector<std::string>& errors,
                  const std::string& prefix) const {
    if (!object.is_object()) {
        errors.push_back(prefix + "expected an object of fields");
        return;
    }
    // One bad key does not stop the others, and a field whose key is absent keeps its value. With
    // prefix "Title." and key "size", an undeclared field is reported as "Title.size: unknown
    // field".
    for (auto& [key, value] : object.items()) {
        const Reader* r = reader(key);
        if (!r) {
            errors.push_back(prefix + key + ": unknown field");
            continue;
        }
        std::string err;
        if (!(*r)(value, cx, err)) errors.push_back(prefix + key + ": " + err);
    }
}

bool FieldCodec<bool>::read(const FieldValue& v, bool& out, BindContext&, std::string& err) {
    if (!v.is_boolean()) {
        err = "expected true or false, got " + v.dump();
        return false;
    }
    out = v.get<bool>();
    return true;
}

bool FieldCodec<std::string>::read(const FieldValue& v, std::string& out, BindContext&, std::string& err) {
    if (!v.is_string()) {
        err = "expected a string, got " + v.dump();
        return false;
    }
    out = v.get<std::string>();
    return true;
}

namespace {
// Writes v.size() values, so out needs room for maxN. Slots past the end of a shorter array keep
// the caller's defaults. A bad element can leave out partly written, which is why the codecs read
// into a local array and assign the field only on success.
bool numbers(const FieldValue& v, size_t minN, size_t maxN, float* out, std::string& err, const char* shape) {
    if (!v.is_array() || v.size() < minN || v.size() > maxN) {
        err = std::string("expected ") + shape + ", got " + v.dump();
        return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) {
            err = std::string("expected ") + shape + ", got " + v.dump();
            return false;
        }
        out[i] = v[i].get<float>();
    }
    return true;
}
}  // namespace

bool FieldCodec<Vec2>::read(const FieldValue& v, Vec2& out, BindContext&, std::string& err) {
    float f[2];
    if (!numbers(v, 2, 2, f, err, "[x, y]")) return false;
    out = {f[0], f[1]};
    return true;
}

bool FieldCodec<Vec3>::read(const FieldValue& v, Vec3& out, BindContext&, std::string& err) {
    float f[3] = {0, 0, 0};
    if (!numbers(v, 2, 3, f, err, "[x, y, z]")) return false;
    // Two numbers leave z alone: [5, 7] read into (1, 2, 3) gives (5, 7, 3).
    out = {f[0], f[1], v.size() == 3 ? f[2] : out.z};
    return true;
}

bool FieldCodec<Rect>::read(const FieldValue& v, Rect& out, BindContext&, std::string& err) {
    float f[4];
    if (!numbers(v, 4, 4, f, err, "[x, y, width, height]")) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

bool FieldCodec<Color>::read(const FieldValue& v, Color& out, BindContext&, std::string& err) {
    if (v.is_string()) {
        auto c = Color::parse(v.get<std::string>());
        if (!c) {
            err = "not a colour: " + v.dump();
            return false;
        }
        out = *c;
        return true;
    }
    // Alpha starts at 1 for arrays of three: [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1).
    float f[4] = {0, 0, 0, 1};
    if (!numbers(v, 3, 4, f, err, "\"#RRGGBBAA\" or [r, g, b, a]")) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

bool FieldCodec<SpritePtr>::read(const FieldValue& v, SpritePtr& out, BindContext&, std::string& err) {
    // An explicit null clears the field, unlike an absent key, which leaves it as it was. An
    // unknown name is an error and keeps the old sprite.
    if (v.is_null()) {
        out = nullptr;
        return true;
    }
    if (!v.is_string()) {
        err = "expected a sprite name, got " + v.dump();
        return false;
    }
    auto s = Resources::sprite(v.get<std::string>());
    if (!s) {
        err = "no sprite \"" + v.get<std::string>() + "\"";
        return false;
    }
    out = s;
    return true;
}

bool FieldCodec<AudioClipPtr>::read(const FieldValue& v, AudioClipPtr& out, BindContext&, std::string& err) {
    if (v.is_null()) {
        out = nullptr;
        return true;
    }
    if (!v.is_string()) {
        err = "expected an audio clip name, got " + v.dump();
        return false;
    }
    // The result is held in a local first, so a failed lookup does not wipe the clip already in
    // the field.
    auto c = Resources::audioClip(v.get<std::string>());
    if (!c) {
        err = "no audio clip \"" + v.get<std::string>() + "\"";
        return false;
    }
    out = c;
    return true;
}

bool FieldCodec<std::shared_ptr<Texture>>::read(const FieldValue& v, std::shared_ptr<Texture>& out,
                                                BindContext&, std::string& err) {
    if (v.is_null()) {
        out = nullptr;
        return true;
    }
    if (!v.is_string()) {
        err = "expected a picture name, got " + v.dump();
        return false;
    }
    auto t = Resources::texture(v.get<std::string>());
    if (!t) {
        err = "no picture \"" + v.get<std::string>() + "\"";
        return false;
    }
    out = t;
    return true;
}

// A null path succeeds with a null object, which the Ref codec turns into an empty reference. A
// failed lookup also leaves out null, so callers must test the returned bool to tell the two
// apart.
bool readObjectPath(const FieldValue& v, GameObject*& out, BindContext& cx, std::string& err) {
    if (v.is_null()) {
        out = nullptr;
        return true;
    }
    if (!v.is_string()) {
        err = "expected an object path, got " + v.dump();
        return false;
    }
    std::string path = v.get<std::string>();
    // Without a resolver in the context, every path is reported as naming no object.
    out = cx.resolve ? cx.resolve(path) : nullptr;
    if (!out) {
        err = "no object \"" + path + "\"";
        return false;
    }
    return true;
}

}  // namespace platform
