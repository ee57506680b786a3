/*
 * Checks how ParseStreamMeta turns the metadata text of a stream into the keys and values of a
 * TMixerMeta.
 */
#include "audio/player/Audio_StreamMeta.h"
#include "tests/support/testsupport.h"

// A quoted value ends at a quote followed by a semicolon, so the semicolon in AC;DC and the inner
// quotes of Rock 'n' Roll survive. The key ends at the first equals sign.
TEST(StreamMeta, ReadsTheFirstKeyOfEachLine) {
  struct {
    const char *text;
    const char *key;
    const char *value;
  } cases[] = {
      {"StreamTitle='Artist - Title';StreamUrl='';", "StreamTitle", "Artist - Title"},
      {"StreamTitle='AC;DC - Back in Black';StreamUrl='';", "StreamTitle", "AC;DC - Back in Black"},
      {"StreamTitle='Rock 'n' Roll';", "StreamTitle", "Rock 'n' Roll"},
      {"StreamTitle=Plain;", "StreamTitle", "Plain"},
      {"StreamTitle='no closing", "StreamTitle", ""},  // no ";": empty, as the old rule had it
      {"StreamTitle=", "StreamTitle", ""},
      {"Key=a=b;", "Key", "a=b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TMixerMeta meta;
    ParseStreamMeta(QString::fromUtf8(c.text), meta);
    EXPECT_EQ(meta.GetParam(QString::fromLatin1(c.key)), QString::fromUtf8(c.value));
    EXPECT_FALSE(meta.contains("StreamUrl")) << "only the first key of a line is read";
  }
  TMixerMeta meta;
  // StreamUrl is read here because it heads its own line, and the later StreamTitle replaces the
  // earlier one.
  ParseStreamMeta("StreamTitle='One';\r\nStreamUrl='http://x';\nStreamTitle='Two';", meta);
  EXPECT_EQ(meta.Info_StreamTitle(), "Two");
  EXPECT_EQ(meta.GetParam("StreamUrl"), "http://x");
}
