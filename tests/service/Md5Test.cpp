#include "service/MD5.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct Md5Case {
    std::string input;
    std::string digest;
};

void PrintTo(const Md5Case& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class Md5Rfc1321 : public ::testing::TestWithParam<Md5Case> {};

// The test suite of RFC 1321, appendix A.5.
const Md5Case kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

INSTANTIATE_TEST_SUITE_P(Suite, Md5Rfc1321, ::testing::ValuesIn(kRfc1321Suite));

TEST_P(Md5Rfc1321, DigestIsLowerCaseHex) {
    EXPECT_EQ(service::MD5(GetParam().input), GetParam().digest);
}

// Bytes the RFC's suite leaves out: an embedded NUL must not end the input, and bytes above 0x7f (8-bit
// text) are hashed as they are. Digests from an independent implementation.
TEST(Md5, HashesEveryByte) {
    EXPECT_EQ(service::MD5(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
    EXPECT_EQ(service::MD5("\xe9\x80\xff"), "aea547c67813e17787dfc5cc19e9e37c");
}

} // namespace
