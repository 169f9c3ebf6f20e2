#pragma once
// The text of a label while it is revealed letter by letter. The whole text is laid out from
// the first frame: the part not yet shown is wrapped in a fully transparent colour span, so
// the layout does not move as letters appear. Lengths count UTF-16 units, as the reveal
// shows one unit per frame; a prefix never ends inside a character (the first half of a
// surrogate pair shows together with its second half).
#include <cstddef>
#include <string>
#include <vector>

namespace Brightfield {

class RevealText {
public:
    static constexpr const char* HiddenOpen = "<color=#00000000>";
    static constexpr const char* HiddenClose = "</color>";

    explicit RevealText(std::string text = {});

    const std::string& Text() const { return text_; }
    // The text's length in UTF-16 units (a broken UTF-8 byte counts as one unit).
    size_t Length() const { return offsets_.size() - 1; }
    // The first `shown` units, then the rest inside the transparent span. Markup(0) is the
    // whole text hidden; a count beyond the length shows everything (still with an empty
    // span, so the label's markup keeps one shape for the whole reveal).
    std::string Markup(size_t shown) const;
    // The UTF-8 prefix of `shown` units.
    std::string Prefix(size_t shown) const;

private:
    size_t offsetOf(size_t shown) const;

    std::string text_;
    std::vector<size_t> offsets_;  // byte offset where unit i starts showing; back() = size
};

}  // namespace Brightfield
