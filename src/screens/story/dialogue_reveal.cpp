#include "screens/story/dialogue_reveal.h"

namespace Brightfield {
namespace {

// Length in bytes of the well-formed UTF-8 sequence at `i`, or 0 when it is broken.
size_t sequenceLength(const std::string& s, size_t i, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    size_t len;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

RevealText::RevealText(std::string text) : text_(std::move(text)) {
    offsets_.reserve(text_.size() + 1);
    size_t i = 0;
    while (i < text_.size()) {
        char32_t cp = 0;
        size_t len = sequenceLength(text_, i, cp);
        if (len == 0) len = 1;   // a broken byte: one unit of its own
        offsets_.push_back(i);
        // The second unit of a surrogate pair shows nothing more than the first: a prefix
        // that ends between the two leaves the whole character hidden.
        if (cp >= 0x10000) offsets_.push_back(i);
        i += len;
    }
    offsets_.push_back(text_.size());
}

size_t RevealText::offsetOf(size_t shown) const {
    if (shown >= Length()) return text_.size();
    return offsets_[shown];
}

std::string RevealText::Prefix(size_t shown) const { return text_.substr(0, offsetOf(shown)); }

std::string RevealText::Markup(size_t shown) const {
    size_t cut = offsetOf(shown);
    std::string out;
    out.reserve(text_.size() + 25);
    out.append(text_, 0, cut);
    out.append(HiddenOpen);
    out.append(text_, cut, std::string::npos);
    out.append(HiddenClose);
    return out;
}

}  // namespace Brightfield
