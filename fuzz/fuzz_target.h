#pragma once
// One fuzz target: a function of one input that must return (0) for every input, without a
// crash, a hang or a sanitizer report.
//
//   BF_FUZZ_TARGET(csv) { ... data, size ... return 0; }
//
// In the fuzz build (BF_FUZZ_LIBFUZZER) the target becomes the program's libFuzzer entry; in
// the ordinary build it is registered by name, and the corpus replay test feeds it every file
// of fuzz/corpus/NAME.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bf_fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

struct Target {
    std::string name;
    Entry entry;
};

// Every target compiled into this program, in registration order.
std::vector<Target>& targets();

struct Registration {
    Registration(const char* name, Entry entry) { targets().push_back({name, entry}); }
};

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace bf_fuzz

#ifdef BF_FUZZ_LIBFUZZER
#define BF_FUZZ_TARGET(name)                                                  \
    static int bfFuzz_##name(const uint8_t* data, size_t size);               \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return bfFuzz_##name(data, size);                                     \
    }                                                                         \
    static int bfFuzz_##name(const uint8_t* data, size_t size)
#else
#define BF_FUZZ_TARGET(name)                                                               \
    static int bfFuzz_##name(const uint8_t* data, size_t size);                            \
    static const ::bf_fuzz::Registration bfFuzzRegistration_##name(#name, &bfFuzz_##name); \
    static int bfFuzz_##name(const uint8_t* data, size_t size)
#endif
