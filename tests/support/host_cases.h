#ifndef KELVARA_TESTS_HOST_CASES_H
#define KELVARA_TESTS_HOST_CASES_H

#include <cstdint>
#include <vector>

#include "kelvara_loader.h"
#include "test_support.h"

namespace kelvara_test {

// The module under test, loaded once; null when it failed to load.
const kelvara_host::LoadedModule& loadedModule();

// repeatedMedian as resolved by name; null when missing.
KelvaraRepeatedMedianFn exported();

// A host array with its arguments and the slope the call must return.
struct HostCase {
    const char* name;
    std::vector<double> samples;
    std::int32_t fromEnd;
    std::int32_t windowSize;
    std::int32_t startPosition;
    double expected;
};

std::vector<HostCase> hostCases();

}  // namespace kelvara_test

#endif
