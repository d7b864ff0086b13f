/*
 * Tests the text scrambler's pieces. It checks the column key made from a seed and a place, and
 * the key byte made from a column key and a database key. It also checks that a string encoded
 * into a fixed byte array decodes back to the same string with the same key byte.
 */
#include "engine/QVDBScrambler.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kr;

// The cases expect (seed + place) / 2, with odd sums rounded away from zero: 3 + 2 = 5 gives 3,
// and -3 gives -2.
TEST(Scrambler, ColumnKeyHalvesRoundingAwayFromZero) {
    struct Case { std::int32_t seed, place, key; };
    const Case cases[] = {
        {0, 0, 0}, {10, 2, 6}, {3, 2, 3}, {3, 3, 3},  // odd 5 rounds up to 6 / 2: places 2 and 3 share
        {-3, 0, -2}, {-4, 0, -2}, {INT_MAX, 1, INT_MIN / 2},  // the sum wraps to INT_MIN
    };
    for (const Case& c : cases) EXPECT_EQ(c.key, ScrambleColumnKey(c.seed, c.place)) << c.seed << "+" << c.place;
}

TEST(Scrambler, KeyByte) {
    // Every case fits |2 * columnKey + dbKey| mod 100: 2 * 6 + 7 = 19, and 2 * -10 + 1 = -19 gives
    // 19.
    struct Case { std::int32_t columnKey, dbKey; int keyByte; };
    const Case cases[] = {
        {6, 7, 19}, {3, 7, 13}, {0, 0, 0}, {-10, 1, 19},           // |-19|
        {0, INT_MIN, 48},                                           // 2^31 mod 100
        {1, INT_MAX, 47},                                           // wraps to INT_MIN + 1: |..| = 2147483647
    };
    for (const Case& c : cases) EXPECT_EQ(c.keyByte, ScrambleKeyByte(c.columnKey, c.dbKey)) << c.columnKey << "," << c.dbKey;
}

TEST(Scrambler, WorkedCases) {
    // The first encoded byte is 256 minus the length, kept in a byte: 255 for "A", 252 for four
    // characters and 1 for 255; the empty text gives all zero bytes.
    tShortStringBytes empty = ScrambleEncode("", 42);
    EXPECT_EQ(tShortStringBytes{}, empty);
    EXPECT_EQ("", ScrambleDecode(empty, 42));

    tShortStringBytes one = ScrambleEncode("A", 19);
    EXPECT_EQ(255, one[0]);
    EXPECT_EQ(0x41 - 19, one[1]);
    EXPECT_EQ(0, one[2]);

    // Key byte 0: odd positions stay, even ones are negated, the order is reversed.
    tShortStringBytes abc = ScrambleEncode(std::string("a\0cd", 4), 0);
    EXPECT_EQ(252, abc[0]);
    EXPECT_EQ(256 - 'd', abc[1]);
    EXPECT_EQ('c', abc[2]);
    EXPECT_EQ(0, abc[3]);  // a zero character at an even position stays zero
    EXPECT_EQ('a', abc[4]);

    const std::string longest(255, 'q');
    tShortStringBytes full = ScrambleEncode(longest, 99);
    EXPECT_EQ(1, full[0]);
    EXPECT_EQ(longest, ScrambleDecode(full, 99));
}

TEST(Scrambler, RoundTripOverAllLengthsAndKeyBytes) {
    for (int keyByte = 0; keyByte < 100; ++keyByte) {
        for (std::size_t n = 0; n <= 255; ++n) {
            std::string text(n, '\0');
            for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 37 + n + keyByte) & 0xFF);
            const tShortStringBytes s = ScrambleEncode(text, static_cast<std::uint8_t>(keyByte));
            // The bytes after the length byte and the n encoded characters must stay zero.
            for (std::size_t i = n + 1; i < s.size(); ++i) ASSERT_EQ(0, s[i]);
            ASSERT_EQ(text, ScrambleDecode(s, static_cast<std::uint8_t>(keyByte))) << n << " " << keyByte;
        }
    }
}
