#pragma once

// A private home for settings tests: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and the three
// QUARVELIX_* folders point into a temporary folder for the life of the object.

#include "config/Class_CommonData_Media.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SettingsSandbox : public ::testing::Test {
protected:
  QTemporaryDir tmp;

  QString root() const { return tmp.path() + QLatin1Char('/'); }
  /// The program data folder of "Talvenor 3" without QUARVELIX_PROGRAM_DATA.
  QString programData() const { return root() + QStringLiteral("data/Ostrevan/Talvenor 3/"); }

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    for (const char *name : kVariables)
      saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv("HOME", (root() + "home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root() + "config").toUtf8());
    qputenv("XDG_DATA_HOME", (root() + "data").toUtf8());
    for (const char *name : {"QUARVELIX_APP_DATA", "QUARVELIX_DOCUMENTS", "QUARVELIX_PROGRAM_DATA", "TALVENOR_DB_HOST",
                             "TALVENOR_DB_PORT", "TALVENOR_DB_USER", "TALVENOR_DB_PASSWORD"})
      qunsetenv(name);
    QDir().mkpath(root() + "home");
  }

  void TearDown() override {
    FreeGlobals();
    for (const auto &s : saved_) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }

  /// A settings object made and initialised as the entry point does, installed as Settings with
  /// a data object beside it.
  TSettings &start(const QStringList &args, const QString &title = QStringLiteral("Talvenor 3")) {
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")} + args));
    SetData(std::make_unique<TCommonDataMedia>());
    Settings().Initialize(title);
    return Settings();
  }

private:
  // clang-format off
  static constexpr const char *kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUARVELIX_APP_DATA",
                                               "QUARVELIX_DOCUMENTS", "QUARVELIX_PROGRAM_DATA", "TALVENOR_DB_HOST",
                                               "TALVENOR_DB_PORT", "TALVENOR_DB_USER", "TALVENOR_DB_PASSWORD"};
  // clang-format on
  struct Saved {
    const char *name;
    QByteArray value;
    bool set;
  };
  std::vector<Saved> saved_;
};
