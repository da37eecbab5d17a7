#include <gtest/gtest.h>

#include <vector>

#include "TestUtil.h"
#include "platform/os/Crypto.h"

using namespace zu::os;

namespace {

std::string FromHex(const std::string& H) {
  std::string R;
  for (std::size_t I = 0; I + 1 < H.size(); I += 2) R += static_cast<char>(std::stoi(H.substr(I, 2), nullptr, 16));
  return R;
}

}  // namespace

TEST(Crypto, Sha256KnownValuesInOneGoInPiecesAndOfAFile) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string Long(1000000, 'a');
  TSha256 H;
  for (std::size_t I = 0; I < Long.size(); I += 4093) H.Update(Long.data() + I, std::min<std::size_t>(4093, Long.size() - I));
  EXPECT_EQ(H.Bytes(), 1000000u);
  EXPECT_EQ(H.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(H.HexDigest(), Sha256Hex("")) << "starts anew after a digest";
  zutest::TempDir D;
  zutest::WriteFile(D.File("a"), Long);
  std::string Hex;
  std::uint64_t Size = 0, Reported = 0;
  ASSERT_TRUE(Sha256File(D.File("a"), Hex, Size, [&](std::uint64_t N) { Reported = N; }));
  EXPECT_EQ(Size, 1000000u);
  EXPECT_EQ(Reported, 1000000u);
  EXPECT_EQ(Hex, Sha256Hex(Long));
  EXPECT_FALSE(Sha256File(D.File("missing"), Hex, Size));
}

TEST(Crypto, Base64RoundTripsAndIsStrict) {
  const std::vector<std::string> Samples{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
  for (const std::string& S : Samples) {
    std::string Back;
    ASSERT_TRUE(Base64Decode(Base64Encode(S), Back)) << S;
    EXPECT_EQ(Back, S);
  }
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  std::string Out;
  for (const char* Bad : {"Zm9", "Zm9v YmFy", "Zm9v\nYmFy", "Zm=v", "Zm9v!mFy", "====", "Z==="}) EXPECT_FALSE(Base64Decode(Bad, Out)) << Bad;
}

TEST(Crypto, Ed25519MatchesRfc8032AndRefusesAnyChange) {
  // RFC 8032, 7.1, test 2: a one-byte message.
  const std::string Public = FromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const std::string Signature = FromHex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
      "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  EXPECT_TRUE(Ed25519Verify(Public, "\x72", Signature));
  EXPECT_FALSE(Ed25519Verify(Public, "\x73", Signature));
  std::string Flipped = Signature;
  Flipped[10] ^= 1;
  EXPECT_FALSE(Ed25519Verify(Public, "\x72", Flipped));
  EXPECT_FALSE(Ed25519Verify(Public, "\x72", Signature.substr(0, 63)));
  EXPECT_FALSE(Ed25519Verify(Public.substr(0, 31), "\x72", Signature));

  TEd25519Key Key, Other, Again;
  ASSERT_TRUE(Ed25519Generate(Key));
  ASSERT_TRUE(Ed25519Generate(Other));
  EXPECT_EQ(Key.Public.size(), 32u);
  EXPECT_NE(Key.PrivatePem.find("BEGIN PRIVATE KEY"), std::string::npos);
  ASSERT_TRUE(Ed25519FromPem(Key.PrivatePem, Again));
  EXPECT_EQ(Again.Public, Key.Public);
  std::string Sig;
  ASSERT_TRUE(Ed25519Sign(Key, "info file", Sig));
  EXPECT_TRUE(Ed25519Verify(Key.Public, "info file", Sig));
  EXPECT_FALSE(Ed25519Verify(Other.Public, "info file", Sig));
  EXPECT_FALSE(Ed25519FromPem("-----BEGIN PRIVATE KEY-----\nnonsense\n-----END PRIVATE KEY-----\n", Again));
}
