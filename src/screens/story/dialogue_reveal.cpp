#include "screens/story/dialogue_reveal.h"

#include "platform/base/utf.h"

namespace Brightfield {

RevealText::RevealText(std::string text) : text_(std::move(text)) {
    offsets_.reserve(text_.size() + 1);
    size_t i = 0;
    while (i < text_.size()) {
        platform::Utf8Char c = platform::readUtf8(text_, i);  // a broken byte: one unit
        offsets_.push_back(i);
        // The second unit of a surrogate pair shows nothing more than the first: a prefix
        // that ends between the two leaves the whole character hidden.
        if (c.utf16Units() == 2) offsets_.push_back(i);
        i += c.size;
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
