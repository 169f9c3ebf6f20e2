#pragma once
// A picture as text pieces of bounded length, and back, for channels that carry only text.
//
// The picture travels as its PNG bytes, each byte one character U+0000..U+00FF (the byte's
// Latin-1 character, held in UTF-8 like every text of the game), so every byte sequence comes
// back unchanged and each character is one UTF-16 unit.
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/texture.h"

// The pieces of a text, each `chunkLength` UTF-16 units long (the last may be shorter),
// produced one at a time as the sequence is walked; each walk starts again at the beginning.
// A surrogate pair is never split: it goes with the piece that holds its first unit.
class SplitBySequence {
public:
    SplitBySequence(std::string text, size_t chunkLength);

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        iterator() = default;
        reference operator*() const { return piece_; }
        pointer operator->() const { return &piece_; }
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.unit_ == b.unit_ && a.done_ == b.done_;
        }

    private:
        friend class SplitBySequence;
        iterator(const SplitBySequence* owner, bool done);
        void readPiece();

        const SplitBySequence* owner_ = nullptr;
        size_t unit_ = 0;      // first unit of the current piece
        size_t byte_ = 0;      // where the next character after the current piece starts
        size_t nextUnit_ = 0;  // unit index of the character at byte_
        std::string piece_;
        bool done_ = true;
    };

    iterator begin() const { return iterator(this, false); }
    iterator end() const { return iterator(this, true); }
    std::vector<std::string> ToVector() const { return {begin(), end()}; }

private:
    std::string text_;
    size_t chunk_;
    size_t length_;  // in UTF-16 units
};

class TextureSerializer {
public:
    // The picture (a 10 by 10 placeholder when null) as PNG bytes in text form, in pieces of
    // at most maxSize characters (a maxSize below 1 is taken as 1, with a log line).
    static std::vector<std::string> Texture2DToString(const platform::Texture* input, int maxSize);

    // A new, applied texture from the joined pieces. The empty text gives a 10 by 10
    // texture; a text that is not the form above, or whose bytes are not a picture, gives a
    // 1 by 1 texture (and a log line).
    static std::shared_ptr<platform::Texture> StringToTexture2D(std::string_view input);

    static SplitBySequence SplitBy(std::string_view str, int chunkLength);

    // The byte-to-text mapping, which takes every byte sequence, and its reverse, which
    // returns false for a character above U+00FF or invalid UTF-8.
    static std::string BytesToText(const std::vector<uint8_t>& bytes);
    static bool TextToBytes(std::string_view text, std::vector<uint8_t>& bytes);
};
