/*
 * Throws a derived exception and checks that a catch by base reference still sees its class name
 * and message.
 */
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, KeepMessageAndClassName) {
  try {
    throw EConvertError(QStringLiteral("'x' is not a valid integer value — ошибка"));
  } catch (const Exception &e) {
    EXPECT_STREQ(e.className(), "EConvertError");
    EXPECT_EQ(e.message(), QStringLiteral("'x' is not a valid integer value — ошибка"));
    // The bytes of what() must be UTF-8, or the Cyrillic part would not compare equal.
    EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
  }
}
