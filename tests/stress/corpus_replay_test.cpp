// Every fuzz target, compiled without libFuzzer, fed every file of its seed corpus
// (fuzz/corpus/NAME/): one test per target. The seeds include each input a fuzzer once
// crashed on, so this keeps those faults fixed in the ordinary build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

const std::filesystem::path kCorpus = BF_FUZZ_CORPUS;

std::vector<std::filesystem::path> seedsOf(const std::string& name) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus / name, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Replay : public ::testing::Test {
public:
    explicit Replay(bf_fuzz::Target target) : target_(std::move(target)) {}
    void TestBody() override {
        auto seeds = seedsOf(target_.name);
        ASSERT_FALSE(seeds.empty()) << "no seeds in " << (kCorpus / target_.name);
        for (const auto& seed : seeds) {
            SCOPED_TRACE(seed.filename().string());
            auto bytes = read(seed);
            EXPECT_EQ(target_.entry(bytes.data(), bytes.size()), 0);
        }
    }

private:
    bf_fuzz::Target target_;
};

TEST(CorpusReplay, EveryCorpusFolderHasItsTarget) {
    std::set<std::string> names;
    for (const auto& t : bf_fuzz::targets()) names.insert(t.name);
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus))
        if (entry.is_directory()) {
            EXPECT_TRUE(names.count(entry.path().filename().string())) << entry.path();
        }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (const auto& target : bf_fuzz::targets()) {
        ::testing::RegisterTest("CorpusReplay", target.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [target]() -> ::testing::Test* { return new Replay(target); });
    }
    return RUN_ALL_TESTS();
}
