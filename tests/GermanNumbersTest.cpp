#include "editor/GermanNumbers.h"

#include <gtest/gtest.h>

TEST (GermanNumbers, DecimalCommaAndFixedDecimals)
{
    struct Case { double value; int decimals; const char* text; };
    const Case cases[] = {
        { 1200.0, 1, "1200,0" },   { -12.34, 1, "-12,3" },   { 261.6255653, 2, "261,63" },
        { 2.0, 3, "2,000" },       { 0.05, 1, "0,1" },       { 701.955, 3, "701,955" },
        { 1e6, 2, "1000000,00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (germanNumber (c.value, c.decimals), c.text) << c.value << " with " << c.decimals;

    EXPECT_EQ (withDecimalComma ("701.955"), "701,955");
    EXPECT_EQ (withDecimalComma ("-3"), "-3");
}
