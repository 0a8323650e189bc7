// Scrambled container: checksum, round trips through the writer, refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fs/fs_container.h"
#include "tests/fixtures/container_writer.h"

using zntest::ContainerDamage;
using zntest::WriteContainer;

// A null result means refusal. In that case the function returns "", so only *ok tells a refusal
// apart from an empty payload. The payload length is passed out only when the caller asks for it.
static std::string Unwrap(const std::vector<uint8_t>& bytes, bool* ok, int* length = nullptr) {
    // The length starts at -1 so that callers can check that UnscrambleContainer itself wrote the
    // length, including the 0 it writes on refusal.
    int len = -1;
    char* out = UnscrambleContainer(bytes.data(), (int64_t)bytes.size(), &len);
    *ok = out != nullptr;
    if (length) *length = len;
    if (!out) return "";
    EXPECT_EQ(out[len], '\0');  // readers rely on the zero behind the payload
    std::string s(out, (size_t)len);
    free(out);
    return s;
}

TEST(Container, ChecksumCountsBytesSigned) {
    const uint8_t scrambled[3] = {0x00, 0x80, 0x01};
    uint8_t out[3];
    // The expected value fits a sum of each byte, read as signed and multiplied by its index: 0·0
    // + 1·(−128) + 2·1 = −126, which is 0xFFFFFF82 as an unsigned 32-bit value. A length of zero
    // gives 0.
    EXPECT_EQ(ScramblePass(scrambled, out, 3), 0xFFFFFF82u);
    EXPECT_EQ(ScramblePass(scrambled, out, 0), 0u);
}

TEST(Container, RoundTrips) {
    std::string big;
    // The value wraps at 256, so most of these bytes have the high bit set and are negative as a
    // signed char. Together with the empty and one-byte payloads, this gives three sizes.
    for (int i = 0; i < 300; i++) big.push_back((char)(i * 7 + 0x80));
    for (const std::string& payload : {std::string(), std::string("x"), big}) {
        bool ok = false;
        int length = -1;
        std::vector<uint8_t> bytes = WriteContainer(payload);
        EXPECT_TRUE(IsScrambledContainer(bytes.data(), (int64_t)bytes.size()));
        EXPECT_EQ(Unwrap(bytes, &ok, &length), payload);
        EXPECT_TRUE(ok) << payload.size();
        EXPECT_EQ(length, (int)payload.size());
    }
}

TEST(Container, RefusesDamage) {
    const std::string payload = "<root>hello world</root>";
    std::vector<uint8_t> good = WriteContainer(payload);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> flipped5 = good;
    // Offset 22 is where this test puts payload byte 0; the 21-byte case is a cut just before it.
    flipped5[22 + 5] ^= 0x01;
    std::vector<Case> cases = {
        {"21 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 21)},
        {"trailing byte", WriteContainer(payload, {.trailing_byte = true})},
        {"length + 1", WriteContainer(payload, {.length_delta = 1})},
        {"length - 1", WriteContainer(payload, {.length_delta = -1})},
        {"checksum", WriteContainer(payload, {.wrong_checksum = true})},
        {"payload byte 5", flipped5},
        {"other key", WriteContainer(payload, {}, "Another-Key13")},
    };
    for (const Case& c : cases) {
        bool ok = true;
        int length = -1;
        Unwrap(c.bytes, &ok, &length);
        EXPECT_FALSE(ok) << c.what;
        // Every refusal sets the length to 0, not only the null result.
        EXPECT_EQ(length, 0) << c.what;
    }
    // A container written with another key is not even recognised as scrambled.
    EXPECT_FALSE(IsScrambledContainer(cases.back().bytes.data(), (int64_t)cases.back().bytes.size()));

    // Byte 0 has weight 0 in the checksum, so flipping it passes with another payload.
    std::vector<uint8_t> flipped0 = good;
    flipped0[22] ^= 0x01;
    bool ok = false;
    std::string out = Unwrap(flipped0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(out, payload);
}
