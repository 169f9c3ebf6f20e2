/*
 * Turns a story sheet into DOT text in two passes over its rows: the first writes a node for each
 * row, the second the edges that Links gives for it. Node names come from row positions, which is
 * how the edges find their nodes. Helpers choose shapes, colours and label text; a type, speaker
 * or score they do not recognise is shown in red, so a bad cell is visible in the picture instead
 * of stopping the drawing.
 */
#include "tools/story_graph.h"

#include <map>
#include <set>

#include "model/scenario_names.h"
#include "model/scenario_rules.h"
#include "tools/story_walk.h"

namespace Brightfield::Tools {
namespace {

// A DOT string literal's contents; line breaks become centred DOT line breaks.
std::string quote(const std::string& text) {
    // Quotes and backslashes are escaped, so a cell cannot end the literal early, and a backslash
    // followed by n in a label is shown as typed. Carriage returns are dropped, so a CRLF pair
    // yields one line break.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') continue;
        out += c;
    }
    return out + "\"";
}

struct Look {
    const char* shape;
    const char* style;
    const char* fill;
};

Look lookOf(const ScenarioData& row) {
    // Tested before the table, where a quit row would get the plain Action look.
    if (IsQuit(row)) return {"doubleoctagon", "filled", "#B8B8B8"};
    static const std::map<std::string, Look> looks = {
        {"Title", {"box", "rounded,filled,bold", "#FFE08A"}},
        {"Speech", {"box", "rounded,filled", "#CFE8FF"}},
        {"Question", {"diamond", "filled", "#FFC98A"}},
        {"Answer", {"box", "filled", "#FFF6CC"}},
        {"Description", {"ellipse", "filled", "#D5F5D5"}},
        {"Explanation", {"note", "filled", "#E8E0FF"}},
        {"Consequence", {"octagon", "filled", "#FFD0D0"}},
        {"Focus", {"box", "dashed", "#FFFFFF"}},
        {"Thought", {"ellipse", "filled,dashed", "#EDEDED"}},
        {"Narration", {"box", "filled", "#F4EBDD"}},
        {"Action", {"cds", "filled", "#D9D9D9"}},
    };
    auto it = looks.find(row.type);
    if (it == looks.end()) return {"box", "filled,bold", "#FF8A80"};  // not a line type
    return it->second;
}

const char* speakerColour(const std::string& speaker) {
    static const std::map<std::string, const char*> colours = {
        {"None", "#666666"},  {"Athlete", "#1E6FD9"}, {"Stranger", "#7B3FB5"}, {"Uncle", "#8B5A2B"},
        {"Woman", "#C2185B"}, {"Coach", "#2E7D32"},   {"You", "#00838F"},
    };
    // The whole cell must equal one of the names; other text gets the red outline.
    auto it = colours.find(speaker);
    return it == colours.end() ? "#E53935" : it->second;
}

// Builds the label line by line. Row 0 with code Intro, speaker Coach, type Speech and no score
// gives "Intro", "Coach · Speech" and "row 2", provided the parsers accept those values. With
// speaker None the second line is just "Speech", because the separator is added only when that
// line already has text. Rejected values are shown in quotes after "speaker?" or "type?".
std::string nodeLabel(const ScenarioData& row, size_t index) {
    std::string label = row.stringcode + "\n";
    if (!ParseSpeakers(row.speaker)) label += "speaker? \"" + row.speaker + "\"";
    else if (row.speaker != "None") label += row.speaker;
    if (!ParseDialogueMode(row.type))
        label += (label.back() == '\n' ? "" : " · ") + ("type? \"" + row.type + "\"");
    else label += (label.back() == '\n' ? "" : " · ") + row.type;
    if (row.type == "Action") label += "\n" + row.content;
    if (!row.score.empty()) label += "\nscore " + row.score;
    if (StartsConsequence(row.stringcode)) label += "\n(consequence)";
    return label + "\nrow " + std::to_string(index + 2);
}

// A parsed 3 reads "+3", -2 reads "-2" and 0 reads "0"; the plus is added by hand because
// to_string writes a sign only for negatives.
std::string scoreText(const std::string& score) {
    auto value = ParseScore(score);
    if (!value) return score.empty() ? "no score" : "score? " + score;
    return *value > 0 ? "+" + std::to_string(*value) : std::to_string(*value);
}

const char* scoreColour(const std::string& score) {
    auto value = ParseScore(score);
    // This red differs from the one for negative scores, so an unparsed score and a losing answer
    // can be told apart.
    if (!value) return "#E53935";
    if (*value > 0) return "#2E7D32";
    if (*value < 0) return "#C62828";
    return "#666666";
}

}  // namespace

std::string StoryGraphDot(const Scenario& sheet) {
    std::string out = "digraph " + quote(sheet.name) + " {\n";
    out += "  graph [label=" + quote("Story " + sheet.name) +
           ", labelloc=t, fontsize=20, fontname=\"Noto Sans\", rankdir=TB, nodesep=0.35];\n";
    out += "  node [fontname=\"Noto Sans\", fontsize=11, penwidth=2];\n";
    out += "  edge [fontname=\"Noto Sans\", fontsize=10];\n";
    const auto& rows = sheet.dataArray;
    // The subtraction is valid only for pointers into this sheet's dataArray, which the rows found
    // by Links must be.
    auto id = [&](const ScenarioData* row) { return "r" + std::to_string(row - rows.data()); };
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        Look look = lookOf(row);
        out += "  r" + std::to_string(i) + " [label=" + quote(nodeLabel(row, i)) + ", shape=" + look.shape +
               ", style=" + quote(look.style) + ", fillcolor=" + quote(look.fill) +
               ", color=" + quote(speakerColour(row.speaker)) + "];\n";
    }
    std::set<std::string> missing;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        std::string from = "r" + std::to_string(i);
        // Counts from 1 within a row and includes answers whose row is missing, so the numbers
        // follow the order of the answers cell.
        size_t answer = 0;
        for (const Link& link : Links(sheet, row)) {
            std::string to, attrs;
            if (link.kind == Link::Kind::Wait) {
                // Row index plus column keeps the notes apart when both roles of a row wait:
                // wait4athlete and wait4other.
                to = "wait" + std::to_string(i) + link.column;
                out += "  " + to + " [label=" + quote("Wait\nthe partner decides") +
                       ", shape=note, style=dashed, color=\"#888888\", fontcolor=\"#555555\", penwidth=1];\n";
                attrs = "style=dashed, color=\"#888888\", label=" + quote(link.column);
            } else {
                if (link.row) {
                    to = id(link.row);
                } else {
                    to = "missing_" + std::to_string(missing.size());
                    missing.insert(link.code);
                    out += "  " + to + " [label=" + quote("no row \"" + link.code + "\"") +
                           ", shape=box, style=\"dashed,bold\", color=\"#E53935\", fontcolor=\"#E53935\"];\n";
                }
                switch (link.kind) {
                    case Link::Kind::Next:
                        attrs = "color=\"#333333\"";
                        break;
                    case Link::Kind::Athlete:
                        attrs = "color=\"#1E6FD9\", fontcolor=\"#1E6FD9\", label=\"athlete\"";
                        break;
                    case Link::Kind::Other:
                        attrs = "color=\"#C62828\", fontcolor=\"#C62828\", label=\"other\"";
                        break;
                    case Link::Kind::Answer: {
                        ++answer;
                        std::string score = link.row ? link.row->score : std::string();
                        attrs = std::string("penwidth=2, color=") + quote(scoreColour(score)) +
                                ", fontcolor=" + quote(scoreColour(score)) +
                                ", label=" + quote(std::to_string(answer) + ": " + scoreText(score));
                        break;
                    }
                    case Link::Kind::Wait:
                        break;
                }
                // Appended after the switch, so the edge keeps the colour and label of its kind.
                if (!link.row) attrs += ", style=dashed";
            }
            out += "  " + from + " -> " + to + " [" + attrs + "];\n";
        }
    }
    return out + "}\n";
}

}  // namespace Brightfield::Tools
