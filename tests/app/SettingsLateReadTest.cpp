// A settings file read late (another program held it as the store opened): the file's values with
// only the user's own acts of the meanwhile laid over them.
#include "app/SettingsLateRead.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::StringPairArray valuesOf(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    // False makes key lookup case-sensitive, so a value is found only under a key spelled exactly
    // alike.
    juce::StringPairArray values(false);
    for (const auto& [key, value] : pairs)
        values.set(key, value);
    return values;
}
} // namespace

TEST(SettingsLateRead, TheFilesValuesStandButWhereTheUserActedMeanwhile)
{
    struct Case
    {
        const char* what;
        // The three states to be merged: what the late read found in the file, what the store held
        // when it opened without it, and what it holds now. A removal shows as a key present in
        // atOpen and absent from now.
        juce::StringPairArray fromFile, atOpen, now;
        // The user's keys have to be named because values alone cannot show an act: in the row set
        // back to "open", atOpen and now are equal, yet the user's value must win over "file".
        juce::StringArray setByUser;
        juce::StringPairArray expected;
    };
    const auto k = [](const char* value) { return valuesOf({{"k", value}}); };
    const juce::StringPairArray none(false);
    const std::vector<Case> cases{
        {"set by the user, the file has another", k("file"), none, k("user"), {"k"}, k("user")},
        {"set by the user, the file has none", none, none, k("user"), {"k"}, k("user")},
        {"removed by the user, the file has it", k("file"), k("open"), none, {"k"}, none},
        {"set back by the user to the value it opened with", k("file"), k("open"), k("open"), {"k"}, k("open")},
        {"set by the program, the file has another", k("file"), none, k("program"), {}, k("file")},
        {"set by the program, the file has none", none, none, k("program"), {}, k("program")},
        {"removed by the program, the file has it", k("file"), k("open"), none, {}, k("file")},
        {"set by neither, the file has it", k("file"), none, none, {}, k("file")},
        {"set by neither, the file has none", none, k("open"), k("open"), {}, k("open")},
        {"the user's on one key, the program's on another",
         valuesOf({{"star", "file"}, {"place", "300 200 1100 700"}}),
         none,
         valuesOf({{"star", "user"}, {"place", "445 245 1032 700"}}),
         {"star"},
         valuesOf({{"star", "user"}, {"place", "300 200 1100 700"}})},
        {"a list the user added to",
         valuesOf({{"list", "A;B;"}}),
         none,
         valuesOf({{"list", "C;"}}),
         {"list"},
         valuesOf({{"list", "A;B;C;"}})},
        {"a list the user took an item of",
         valuesOf({{"list", "A;B;"}}),
         valuesOf({{"list", "A;"}}),
         valuesOf({{"list", ""}}),
         {"list"},
         valuesOf({{"list", "B;"}})},
        {"a list the user added to, the file has none",
         none,
         none,
         valuesOf({{"list", "C;"}}),
         {"list"},
         valuesOf({{"list", "C;"}})},
        {"a list the program wrote",
         valuesOf({{"list", "A;B;"}}),
         none,
         valuesOf({{"list", "C;"}}),
         {},
         valuesOf({{"list", "A;B;"}})},
    };
    // Only "list" gets a separator, so a user's change to it merges item by item: "A;B;" in the
    // file, "A;" at open and "" now means A was taken out, which leaves "B;". Other keys are taken
    // whole. Without a user's act a list is not merged either: the file's "A;B;" stands and the
    // program's "C;" is dropped.
    const auto separator = [](const juce::String& key) { return key == "list" ? juce::String(";") : juce::String(); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto values = valuesReadLate(c.fromFile, c.atOpen, c.now, c.setByUser, separator);
        EXPECT_TRUE(values == c.expected) << values.getDescription();
    }
}
