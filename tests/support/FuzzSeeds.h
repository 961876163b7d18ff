#pragma once
// Bad-input tests hand their damaged files to the fuzz corpora (tests/fuzz/corpus): run the tests
// with TAMSOR_FUZZ_SEEDS set to that folder and each such input is kept as <target>/fault-<name>.
#include <cstddef>
#include <string>

namespace test_support
{
/** Keeps the bytes as a corpus file of the fuzz target when TAMSOR_FUZZ_SEEDS names a folder;
    does nothing otherwise. The name is reduced to letters, digits and dashes. */
void keepAsFuzzSeed(const char* target, const std::string& name, const void* data, size_t size);
} // namespace test_support
