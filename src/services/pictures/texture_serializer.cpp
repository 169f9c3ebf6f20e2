/*
 * Carries a picture through text-only channels: the PNG bytes become characters, the characters
 * are cut into pieces, and the joined pieces are decoded back into a texture. The cutting is lazy,
 * with each iterator step reading one more piece from the text held by the sequence. Iterators
 * point into that sequence, so it must outlive them. Decoding needs the pieces joined in their
 * original order.
 */
#include "services/pictures/texture_serializer.h"

#include "platform/base/log.h"
#include "platform/base/utf.h"

// A chunk of 0 would never advance the iterator, so it becomes 1. length_ is measured on text_,
// since the parameter has been moved from by then; this relies on text_ being declared first.
SplitBySequence::SplitBySequence(std::string text, size_t chunkLength)
    : text_(std::move(text)),
      chunk_(chunkLength < 1 ? 1 : chunkLength),
      length_(platform::utf16Length(text_)) {}

SplitBySequence::iterator::iterator(const SplitBySequence* owner, bool done) : owner_(owner) {
    if (done || owner->length_ == 0) {
        unit_ = owner->length_;
        done_ = true;
        return;
    }
    done_ = false;
    readPiece();
}

// byte_ and nextUnit_ carry on from the previous piece. With a chunk of 2, "a", a surrogate pair
// and "b" give a first piece of "a" and the pair, 3 units, and a second piece of "b" alone.
void SplitBySequence::iterator::readPiece() {
    const std::string& s = owner_->text_;
    size_t end = unit_ + owner_->chunk_;
    size_t start = byte_;
    while (byte_ < s.size() && nextUnit_ < end) {
        platform::Utf8Char c = platform::readUtf8(s, byte_);
        byte_ += c.size;
        nextUnit_ += c.utf16Units();
    }
    piece_ = platform::sanitizeUtf8(std::string_view(s).substr(start, byte_ - start));
}

SplitBySequence::iterator& SplitBySequence::iterator::operator++() {
    unit_ += owner_->chunk_;
    if (unit_ >= owner_->length_) {
        // Clamped so that a finished walk equals end(): length 5 and chunk 2 give 0, 2, 4, then 6
        // cut to 5.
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
    // Bytes from 0x80 up take two bytes in UTF-8, so double the size is the upper bound.
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) platform::appendUtf8(text, b);
    return text;
}

// On false, `bytes` still holds what was decoded before the bad character.
bool TextureSerializer::TextToBytes(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        platform::Utf8Char c = platform::readUtf8(text, i);
        if (!c.valid || c.codePoint > 0xFF) return false;  // only U+0000..U+00FF
        bytes.push_back(static_cast<uint8_t>(c.codePoint));
        i += c.size;
    }
    return true;
}

SplitBySequence TextureSerializer::SplitBy(std::string_view str, int chunkLength) {
    // Checked before the cast, where a negative length would turn into a huge one.
    if (chunkLength < 1) {
        platform::log("SplitBy: piece length " + std::to_string(chunkLength) + " taken as 1");
        chunkLength = 1;
    }
    return SplitBySequence(std::string(str), static_cast<size_t>(chunkLength));
}

std::vector<std::string> TextureSerializer::Texture2DToString(const platform::Texture* input, int maxSize) {
    platform::Texture placeholder(10, 10);
    const platform::Texture& picture = input ? *input : placeholder;
    // Corrected here so that the log names this function and SplitBy() does not log it again.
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
    // Either failure still returns a texture, so callers cannot detect it by testing for null.
    if (!TextToBytes(input, bytes)) platform::log("StringToTexture2D: the text is not a picture's text form");
    else if (!texture->loadImage(bytes)) platform::log("StringToTexture2D: the bytes are not a picture");
    texture->apply();
    return texture;
}
