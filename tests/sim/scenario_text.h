// Scenario text read the way swsim reads a scenario file named "s", for the tests of what
// the lines of a scenario set and of the message each kind of mistake gets.
#ifndef SWSIM_TEST_SCENARIO_TEXT_H
#define SWSIM_TEST_SCENARIO_TEXT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scenario.h"

// The switches of a good scenario; a mistake in it fails the test.
inline std::vector<swsim::SwitchConfig> parsed(const std::string &text) {
    std::vector<swsim::SwitchConfig> switches;
    std::string error;
    EXPECT_TRUE(swsim::parseScenario(text, "s", &switches, &error)) << error;
    return switches;
}

// The message for a scenario with a mistake; a scenario taken as good fails the test.
inline std::string errorOf(const std::string &text) {
    std::vector<swsim::SwitchConfig> switches;
    std::string error;
    EXPECT_FALSE(swsim::parseScenario(text, "s", &switches, &error)) << text;
    return error;
}

#endif
