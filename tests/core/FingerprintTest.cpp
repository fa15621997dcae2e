#include "editor/Fingerprint.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    std::uint64_t ofBytes (const std::string& bytes)
    {
        Fingerprint print;
        for (char c : bytes)
            print.addByte ((std::uint8_t) c);
        return print.value;
    }
}

// The published FNV-1a test vectors: a wrong offset basis or prime changes every one.
TEST (Fingerprint, IsFnv1a64)
{
    EXPECT_EQ (ofBytes (""), 0xcbf29ce484222325ull);
    EXPECT_EQ (ofBytes ("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (ofBytes ("foobar"), 0x85944171f73967e8ull);
}

TEST (Fingerprint, ValuesAreTheirEightBytesLowFirst)
{
    EXPECT_EQ (Fingerprint().add (-2).value, ofBytes (std::string ("\xfe\xff\xff\xff\xff\xff\xff\xff", 8)));
    EXPECT_EQ (Fingerprint().add (1).add (2).value, 0x7717980363c8e066ull);
    EXPECT_EQ (Fingerprint().add (7).value, Fingerprint().add (7ull).value) << "an int and its 64-bit form";
    EXPECT_EQ (Fingerprint().add (0.5f).value, Fingerprint().add (0.5).value) << "a float by its value";
}

TEST (Fingerprint, TellsApartWhatAWidgetCompares)
{
    const auto print = [] (auto a, auto b) { return Fingerprint().add (a).add (b).value; };
    EXPECT_NE (print (1, 2), print (2, 1)) << "order";
    EXPECT_NE (print (1, 0), print (0, 1));
    EXPECT_NE (print (1.0, 0.0), print (1.0 + 1e-12, 0.0)) << "a tiny change of a degree";
    EXPECT_NE (print (1ll << 40, 0), print (0, 1ll << 40)) << "high bits";
    EXPECT_NE (Fingerprint().add (1).value, Fingerprint().add (1.0).value) << "an integer and a double";
}
