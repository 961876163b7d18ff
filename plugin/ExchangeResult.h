#pragma once
// The application's result as the plug-in reads it back: the file the application wrote holds a
// sized name, the sized action block and the sized pixel block in the host's layout. Another
// process wrote it, so every length is checked against the file before anything is held.
#include <cstdint>
#include <cstdio>
#include <vector>

/** A kept action block larger than this is not a settings document: 64 MB. */
constexpr int64_t maxResultActionBytes = int64_t(64) << 20;

/** Reads the result from the file's position: the name is skipped, the action block goes to
    actionBlock, and at most room bytes of the pixel block (never more than the file holds) go to
    pixels, which may be null only when nothing is to be copied. False when a length is negative,
    larger than what is left of the file or (the action block's) than maxResultActionBytes, or a
    read falls short; actionBlock is then empty. */
bool readExchangeResult(std::FILE* file, uint8_t* pixels, int64_t room, std::vector<char>& actionBlock);
