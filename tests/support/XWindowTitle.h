#pragma once
// What the X server holds for a window of the framework, asked over a connection of the test's own.
#include <string>

namespace test_support
{
/** The window's title (WM_NAME) when the server has it mapped; empty while it is not mapped. */
std::string titleWhileMapped(unsigned long window);
} // namespace test_support
