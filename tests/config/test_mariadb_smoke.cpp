// The test harness's private server answers over Connector/C.
#include "tests/support/testsupport.h"

#include <mysql.h>

#include <memory>
#include <string>

TEST(MariaDbServer, AnswersVersionQuery) {
  TALVENOR_REQUIRE_DB(db);
  std::string error;
  // The connection is closed on every way out, including a failed assertion; a null handle never
  // reaches mysql_close.
  std::unique_ptr<MYSQL, decltype(&mysql_close)> handle(db.connectRaw(&error), &mysql_close);
  ASSERT_TRUE(handle) << error;

  ASSERT_EQ(mysql_query(handle.get(), "SELECT VERSION()"), 0) << mysql_error(handle.get());
  // Declared after the handle, so the result is freed before the connection closes.
  std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(handle.get()), &mysql_free_result);
  ASSERT_TRUE(result);
  MYSQL_ROW row = mysql_fetch_row(result.get());
  // An SQL NULL arrives as a null pointer, which std::string must not be given.
  ASSERT_TRUE(row && row[0]);
  EXPECT_NE(std::string(row[0]).find("MariaDB"), std::string::npos) << row[0];
}
