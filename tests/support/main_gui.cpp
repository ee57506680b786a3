#include <QApplication>
#include <QTemporaryFile>

#include <gmock/gmock.h>

#include <memory>

// A test program that needs several screens defines this: the offscreen platform's screen
// configuration (JSON). Programs that do not define it get the platform's one screen.
extern const char *const talvenorTestScreens __attribute__((weak));

namespace {

/// Lays the program's screens out for the offscreen platform; the file must outlive the
/// application, which reads it when it starts.
std::unique_ptr<QTemporaryFile> configureScreens() {
  if (&talvenorTestScreens == nullptr || qgetenv("QT_QPA_PLATFORM") != "offscreen")
    return nullptr;
  auto file = std::make_unique<QTemporaryFile>();
  if (!file->open() || file->write(talvenorTestScreens) < 0 || !file->flush())
    return nullptr;
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file->fileName().toLocal8Bit());
  return file;
}

}  // namespace

int main(int argc, char **argv) {
  // Widget tests never need a display; a developer may still point them at a real one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QTemporaryFile> screens = configureScreens();
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
