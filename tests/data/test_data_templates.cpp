// The data object's search templates: read at the end of a login's loading, written first when
// the base side is saved, and never written over a file that could not be read.
#include "tests/data/datafixture.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using talvenor::test::DataTest;
using talvenor::test::readFile;
using talvenor::test::writeFile;

TEST_F(DataTest, SearchTemplatesLoadAtLoginAndSaveFirstOnClose) {
  TData &data = Data();
  const QString path = Settings().Ini_Search_Template;
  ASSERT_TRUE(path.endsWith("/SearchTemplate.ini")) << path.toStdString();
  ASSERT_TRUE(writeFile(path, "[Template]\r\nName=Ёлки\r\nParam=FileName\r\nValue=a\r\n\r\n"));
  data.LoadAllBaseData();
  ASSERT_EQ(data.BaseSearchTemplateList->Count(), 1);
  EXPECT_EQ(data.BaseSearchTemplateList->Items(0)->Name, QStringLiteral("Ёлки"));
  data.LoadAllBaseData();  // a second login does not double them
  ASSERT_EQ(data.BaseSearchTemplateList->Count(), 1);

  data.BaseSearchTemplateList->Add()->Name = "Second";
  data.SaveAllBaseData();
  EXPECT_TRUE(readFile(path).contains("Name=Second"));
  EXPECT_TRUE(readFile(path).contains("Value=a"));
}

TEST_F(DataTest, ATemplateFileThatCannotBeReadIsNotReplaced) {
  TData &data = Data();
  const QString path = Settings().Ini_Search_Template;
  // Root reads any file: a folder in the file's place stands for it there.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(writeFile(path + "/keep", "x"));
  } else {
    ASSERT_TRUE(writeFile(path, "[Template]\r\nName=Kept\r\n"));
    QFile::setPermissions(path, QFileDevice::WriteOwner);
  }
  data.LoadAllBaseData();
  EXPECT_TRUE(data.BaseSearchTemplateList->LoadFailed());
  data.BaseSearchTemplateList->Add()->Name = "New";
  EXPECT_NO_THROW(data.SaveAllBaseData());
  if (root) {
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(readFile(path + "/keep"), "x");
  } else {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readFile(path), "[Template]\r\nName=Kept\r\n");
  }
}
