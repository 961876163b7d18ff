#pragma once
// What every update dialog must be as a user sees it: each shown control inside the dialog, none
// over another, and each at least as large as its content needs (no clipped button or heading).
#include "services/updater/UpdaterUITesting.h"

#include <gtest/gtest.h>

namespace updater_test
{
inline bool overlaps(const updater::UITesting::ScreenRect& a, const updater::UITesting::ScreenRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

inline std::string describe(const updater::UITesting::ScreenRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

/** Whether every shown control (the scrolling notes aside) has at least the size it needs. */
inline bool controlsHaveTheirSizes(const updater::UITesting::DialogView& view)
{
    for (const auto& control : view.controls)
        if (control.name != "notes" &&
            (control.bounds.width < control.neededWidth || control.bounds.height < control.neededHeight))
            return false;
    return !view.controls.empty();
}

inline void expectReadableLayout(const updater::UITesting::DialogView& view)
{
    ASSERT_TRUE(view.open);
    ASSERT_FALSE(view.controls.empty());
    const auto& outer = view.bounds;
    for (size_t i = 0; i < view.controls.size(); ++i)
    {
        const auto& control = view.controls[i];
        const auto& r = control.bounds;
        SCOPED_TRACE("\"" + control.name + "\" at " + describe(r) + " in " + describe(outer));
        EXPECT_TRUE(r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
                    r.y + r.height <= outer.y + outer.height)
            << "inside the dialog";
        if (control.name != "notes") // the release notes scroll
        {
            EXPECT_GE(r.width, control.neededWidth);
            EXPECT_GE(r.height, control.neededHeight);
        }
        for (size_t j = i + 1; j < view.controls.size(); ++j)
            EXPECT_FALSE(overlaps(r, view.controls[j].bounds))
                << "over \"" << view.controls[j].name << "\" at " << describe(view.controls[j].bounds);
    }
}
} // namespace updater_test
