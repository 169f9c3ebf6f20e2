// brightfield-content graph: every story of the pack drawn as SVG through Graphviz.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>

#include "model/scenario.h"
#include "run_program.h"
#include "tools/story_graph.h"

namespace fs = std::filesystem;

namespace {

// The story sheets of the real pack.
std::vector<fs::path> packStories() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(BF_SOURCE_CONTENT) / "stories"))
        if (e.path().extension() == ".csv") out.push_back(e.path());
    // Directory iteration has no fixed order, so the paths are sorted to run the stories in the
    // same order each time.
    std::sort(out.begin(), out.end());
    return out;
}

// Graphviz writes a node as a g element of class "node", nested inside the group of the whole
// graph, so the count walks the tree at every depth. Edge groups carry another class and are left
// out.
size_t countNodes(const pugi::xml_node& node) {
    size_t n = 0;
    for (auto child : node.children()) {
        if (std::string(child.name()) == "g" && std::string(child.attribute("class").value()) == "node") ++n;
        n += countNodes(child);
    }
    return n;
}

}  // namespace

TEST(ContentGraph, EveryPackStoryRendersToSvg) {
    auto stories = packStories();
    // With no stories the loop below would pass without having checked anything.
    ASSERT_FALSE(stories.empty());
    fs::path dir = MakeTempDir("graph");
    for (const auto& path : stories) {
        std::string name = path.stem().string();
        SCOPED_TRACE(name);
        fs::path svg = dir / (name + ".svg"), dot = dir / (name + ".dot");
        auto r = RunContentTool({"graph", name, "--svg", svg.string(), "--dot", dot.string()});
        ASSERT_EQ(r.status, 0) << r.errors;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(svg.c_str())) << "not XML";
        ASSERT_STREQ(doc.document_element().name(), "svg");
        // A node for every row (Wait notes and missing rows come on top).
        Scenario sheet = Scenario::LoadFile(path.string());
        EXPECT_GE(countNodes(doc.document_element()), sheet.dataArray.size());
        EXPECT_TRUE(fs::file_size(dot) > 0);
    }
    fs::remove_all(dir);
}

TEST(ContentGraph, DrawsBranchesWaitsScoresAndMissingRows) {
    // Rows become nodes numbered from 0: A is r0 and Q is r1. A holds Wait in its athlete column
    // and Q in its other column, which gives one dashed edge to a wait note and one edge labelled
    // "other". Q offers three answers: Y scores 5, N scores -3, and Gone has no row.
    auto sheet = Scenario::Parse(
        "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n"
        "A,Coach,,,Speech,,Role,Wait,Q,,\n"
        "Q,Coach,,,Question,,,,,\"Y,N,Gone\",\n"
        "Y,Athlete,,,Speech,End,,,,,5\n"
        "N,Athlete,,,Speech,End,,,,,-3\n"
        "End,None,,\"Logic,Quit\",Action,,,,,,\n",
        "Mini", "mini.csv");
    ASSERT_TRUE(sheet);
    std::string dot = Brightfield::Tools::StoryGraphDot(*sheet);
    EXPECT_NE(dot.find("r0 -> wait0athlete [style=dashed"), std::string::npos) << dot;
    EXPECT_NE(dot.find("r0 -> r1 [color=\"#C62828\", fontcolor=\"#C62828\", label=\"other\"]"),
              std::string::npos);
    EXPECT_NE(dot.find("label=\"1: +5\""), std::string::npos);
    EXPECT_NE(dot.find("label=\"2: -3\""), std::string::npos);
    // The name sits in quotes inside a quoted DOT label, so the text searched for contains
    // backslashes before the quotes.
    EXPECT_NE(dot.find("no row \\\"Gone\\\""), std::string::npos);
    EXPECT_NE(dot.find("shape=doubleoctagon"), std::string::npos);  // the closing quit
}

TEST(ContentGraph, UnknownStoryFails) {
    auto r = RunContentTool({"graph", "NoSuchStory"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("no rows to draw"), std::string::npos) << r.errors;
}
