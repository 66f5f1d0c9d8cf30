// The name of a parameterised gtest case: the `name` field of its case
// record, so that a failure names the row of the table it came from.
#pragma once
#include <gtest/gtest.h>
#include <string>

template <typename Case> std::string case_name(const testing::TestParamInfo<Case> &test)
{
    return test.param.name;
}
