#include "services/pictures/texture_serializer.h"

#include "platform/base/log.h"
#include "text/utf16.h"

namespace {

// Byte length and UTF-16 length of the UTF-8 character at s[i] (an invalid byte: 1 and 1).
std::pair<size_t, size_t> charAt(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) return {1, 1};
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return {1, 1};
    return {n, n == 4 ? 2 : 1};
}

}  // namespace

SplitBySequence::SplitBySequence(std::string text, size_t chunkLength)
    : text_(std::move(text)), chunk_(chunkLength < 1 ? 1 : chunkLength),
      length_(Brightfield::Utf16Length(text_)) {}

SplitBySequence::iterator::iterator(const SplitBySequence* owner, bool done) : owner_(owner) {
    if (done || owner->length_ == 0) {
        unit_ = owner->length_;
        done_ = true;
        return;
    }
    done_ = false;
    readPiece();
}

void SplitBySequence::iterator::readPiece() {
    const std::string& s = owner_->text_;
    size_t end = unit_ + owner_->chunk_;
    size_t start = byte_;
    while (byte_ < s.size() && nextUnit_ < end) {
        auto [bytes, units] = charAt(s, byte_);
        byte_ += bytes;
        nextUnit_ += units;
    }
    piece_ = Brightfield::Utf16Slice(std::string_view(s).substr(start, byte_ - start), 0);
}

SplitBySequence::iterator& SplitBySequence::iterator::operator++() {
    unit_ += owner_->chunk_;
    if (unit_ >= owner_->length_) {
        unit_ = owner_->length_;
        done_ = true;
        piece_.clear();
        return *this;
    }
    readPiece();
    return *this;
}

std::string TextureSerializer::BytesToText(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

bool TextureSerializer::TextToBytes(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes.push_back(c);
            continue;
        }
        // Only U+0080..U+00FF: lead byte C2 or C3, then one continuation byte.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= text.size()) return false;
        auto cc = static_cast<unsigned char>(text[i + 1]);
        if ((cc >> 6) != 2) return false;
        bytes.push_back(static_cast<uint8_t>(((c & 0x1F) << 6) | (cc & 0x3F)));
        ++i;
    }
    return true;
}

SplitBySequence TextureSerializer::SplitBy(std::string_view str, int chunkLength) {
    if (chunkLength < 1) {
        platform::log("SplitBy: piece length " + std::to_string(chunkLength) + " taken as 1");
        chunkLength = 1;
    }
    return SplitBySequence(std::string(str), static_cast<size_t>(chunkLength));
}

std::vector<std::string> TextureSerializer::Texture2DToString(const platform::Texture* input, int maxSize) {
    platform::Texture placeholder(10, 10);
    const platform::Texture& picture = input ? *input : placeholder;
    if (maxSize < 1) {
        platform::log("Texture2DToString: piece length " + std::to_string(maxSize) + " taken as 1");
        maxSize = 1;
    }
    return SplitBy(BytesToText(picture.encodePNG()), maxSize).ToVector();
}

std::shared_ptr<platform::Texture> TextureSerializer::StringToTexture2D(std::string_view input) {
    if (input.empty()) {
        auto blank = std::make_shared<platform::Texture>(10, 10);
        blank->apply();
        return blank;
    }
    auto texture = std::make_shared<platform::Texture>(1, 1);
    std::vector<uint8_t> bytes;
    if (!TextToBytes(input, bytes))
        platform::log("StringToTexture2D: the text is not a picture's text form");
    else if (!texture->loadImage(bytes))
        platform::log("StringToTexture2D: the bytes are not a picture");
    texture->apply();
    return texture;
}
