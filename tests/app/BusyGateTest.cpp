// The gate that holds back what would change the document while a save or a question runs a loop of
// its own: what waits runs afterwards, one message apart, in order; a question holds back the
// document's changes but not a quit; a quit that waited for work goes on only when the work got done.
#include "app/BusyGate.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using test_support::flushMessages;

TEST(BusyGate, WhatWaitsRunsAfterTheOutermostScopeOneMessageApartInOrder)
{
    BusyGate gate;
    std::vector<std::string> ran;
    {
        const BusyGate::Scope work(gate);
        {
            const BusyGate::Scope question(gate, BusyGate::Hold::question);
            EXPECT_FALSE(gate.runWhenFree(
                [&]
                {
                    ran.push_back("first");
                    // Posted by the first step: the window's drawing between two waiting photos.
                    juce::MessageManager::callAsync([&] { ran.push_back("posted by the first"); });
                }));
        }
        EXPECT_FALSE(gate.runWhenFree([&] { ran.push_back("second"); }));
        flushMessages();
        EXPECT_TRUE(ran.empty()) << "the outer scope still holds";
    }
    EXPECT_TRUE(ran.empty()) << "taken by messages, after the work that held the scope";
    ASSERT_TRUE(test_support::pumpUntil([&] { return ran.size() == 3; }, 10000));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "posted by the first", "second"}));
    EXPECT_EQ(gate.waitingCount(), 0u);
    // Free, with nothing waiting: at once.
    EXPECT_TRUE(gate.runWhenFree([&] { ran.push_back("now"); }));
    EXPECT_EQ(ran.back(), "now");
}

TEST(BusyGate, AQuitWaitsOnlyForWorkAndGoesOnOnlyWhenTheWorkGotDone)
{
    struct Case
    {
        const char* what;
        BusyGate::Hold hold;
        bool workDone;
        bool quitsAtOnce, quitsAfter;
    };
    const Case cases[] = {
        {"a question open", BusyGate::Hold::question, false, true, false},
        {"a save that wrote its picture", BusyGate::Hold::work, true, false, true},
        {"a save that wrote nothing", BusyGate::Hold::work, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BusyGate gate;
        int quits = 0, opens = 0, dropped = 0;
        {
            std::optional<BusyGate::Scope> busy(std::in_place, gate, c.hold);
            gate.runWhenFree([&] { ++opens; });
            gate.runWhenWorkDone([&] { ++quits; }, [&] { ++dropped; });
            EXPECT_EQ(quits, c.quitsAtOnce ? 1 : 0);
            if (!c.workDone)
                gate.markNotDone();
        }
        flushMessages();
        flushMessages();
        EXPECT_EQ(quits, c.quitsAtOnce || c.quitsAfter ? 1 : 0);
        EXPECT_EQ(dropped, c.quitsAtOnce || c.quitsAfter ? 0 : 1) << "the one dropped is told";
        EXPECT_EQ(opens, 1) << "what changes the document still comes once free";
        EXPECT_EQ(gate.waitingCount(), 0u);
    }
}
