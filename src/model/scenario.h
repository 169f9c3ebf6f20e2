#pragma once
// A story sheet: the ordered rows of one story, shipped as content/stories/NAME.csv, where
// NAME (the asset name) identifies the story. The file's first row is a header naming the
// eleven columns (in any order); every further row is one ScenarioData.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One row of a sheet: eleven text columns (an empty cell is the empty text).
struct ScenarioData {
    std::string stringcode;
    std::string speaker;
    std::string role;
    std::string content;
    std::string type;
    std::string next;
    std::string extra;
    std::string athlete;
    std::string other;
    std::string answers;
    std::string score;

    const std::string& STRINGCODE() const { return stringcode; }
    void STRINGCODE(std::string v) { stringcode = std::move(v); }
    const std::string& SPEAKER() const { return speaker; }
    void SPEAKER(std::string v) { speaker = std::move(v); }
    const std::string& ROLE() const { return role; }
    void ROLE(std::string v) { role = std::move(v); }
    const std::string& CONTENT() const { return content; }
    void CONTENT(std::string v) { content = std::move(v); }
    const std::string& TYPE() const { return type; }
    void TYPE(std::string v) { type = std::move(v); }
    const std::string& NEXT() const { return next; }
    void NEXT(std::string v) { next = std::move(v); }
    const std::string& EXTRA() const { return extra; }
    void EXTRA(std::string v) { extra = std::move(v); }
    const std::string& ATHLETE() const { return athlete; }
    void ATHLETE(std::string v) { athlete = std::move(v); }
    const std::string& OTHER() const { return other; }
    void OTHER(std::string v) { other = std::move(v); }
    const std::string& ANSWERS() const { return answers; }
    void ANSWERS(std::string v) { answers = std::move(v); }
    const std::string& SCORE() const { return score; }
    void SCORE(std::string v) { score = std::move(v); }

    bool operator==(const ScenarioData&) const = default;
};

struct Scenario {
    std::string name;           // the asset name: the story's identity and its inbox room
    std::string SheetName;      // spreadsheet the rows came from; never read by the game
    std::string WorksheetName;  // worksheet within it; never read by the game
    std::vector<ScenarioData> dataArray;

    // The first row whose stringcode equals code exactly, or nullptr.
    const ScenarioData* FindRow(std::string_view code) const;

    // The sheet from CSV text; `source` names the text in log lines (a file path). A malformed
    // sheet (bad CSV, missing or repeated column, a row wider than the header) is logged with
    // the source and row and gives nullopt. Rows shorter than the header are padded.
    static std::optional<Scenario> Parse(std::string_view csv, std::string name, std::string_view source);

    // Reads PATH; the asset name is the file name without ".csv". On any fault the fault is
    // logged and the result is a sheet with that name and no rows (which cannot be played).
    static Scenario LoadFile(const std::string& path);

    // Reads CONTENT_DIR/stories/NAME.csv as LoadFile does.
    static Scenario Load(const std::string& contentDir, const std::string& name);

    // The names of the eleven columns, in sheet order.
    static const std::vector<std::string>& ColumnNames();
};

// Splits a list cell (extra, answers, an Action command) at every comma, without trimming.
// The empty text gives one empty item.
std::vector<std::string> SplitList(std::string_view cell);

// True when the comma-separated list holds an item exactly equal to `item`.
bool ListContains(std::string_view cell, std::string_view item);
