// The operator's exit chord: which texts are chords, and which key presses match one.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/key_chord.h"

using platform::KeyChord;

// Names are read in any letter case, as "Super+F12" shows.
TEST(KeyChord, ReadsModifiersAndOneKey) {
    auto chord = KeyChord::parse("ctrl+alt+shift+q");
    ASSERT_TRUE(chord);
    EXPECT_EQ(chord->key, SDLK_q);
    EXPECT_TRUE(chord->ctrl && chord->alt && chord->shift && !chord->super);
    auto f12 = KeyChord::parse("Super+F12");
    ASSERT_TRUE(f12);
    EXPECT_EQ(f12->key, SDLK_F12);
    EXPECT_TRUE(f12->super && !f12->ctrl);
    // In order: no text, modifiers without a key, two keys, an empty part between plus signs, an
    // unknown key and an unknown modifier.
    for (const char* wrong : {"", "ctrl+alt", "ctrl+q+w", "ctrl++q", "ctrl+nokey", "hyper+q"})
        EXPECT_FALSE(KeyChord::parse(wrong)) << wrong;
}

// Left and right modifier keys count alike and Num Lock is ignored, but a missing modifier or an
// extra one, such as the GUI key, prevents the match.
TEST(KeyChord, MatchesOnlyItsKeyWithExactlyItsModifiers) {
    auto chord = KeyChord::parse("ctrl+alt+shift+q");
    ASSERT_TRUE(chord);
    EXPECT_TRUE(chord->matches(SDLK_q, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT));
    EXPECT_TRUE(chord->matches(SDLK_q, KMOD_RCTRL | KMOD_RALT | KMOD_RSHIFT | KMOD_NUM));
    EXPECT_FALSE(chord->matches(SDLK_q, KMOD_LCTRL | KMOD_LALT));
    EXPECT_FALSE(chord->matches(SDLK_w, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT));
    EXPECT_FALSE(chord->matches(SDLK_q, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT | KMOD_LGUI));
    EXPECT_FALSE(chord->matches(SDLK_ESCAPE, KMOD_NONE));
}
