#pragma once

// What the benchmarks over a music base of their own share: the program's settings and data object
// in a private home, logged in to a new base on the test server, and the reference tables filled
// with many rows.

#include "base/BaseUserStore.h"
#include "base/BaseSchema.h"
#include "bench_server.h"

#include "base/BaseSession.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace bench {

/// Settings and data object in a home of their own, logged in as Admin to a new base `name` (one
/// left by an earlier run is dropped first). The home lives as long as the answer.
inline std::unique_ptr<QTemporaryDir> openNewBase(const QString &name) {
  auto home = std::make_unique<QTemporaryDir>();
  for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    qputenv(variable, home->path().toUtf8());
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  SetData(std::make_unique<TData>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  TBaseSession &Session = *Data().BaseSession;
  Session.SetDBLogin(serverLogin());
  Session.Connect(QString());
  if (Session.SchemaExists(name))
    Session.DropSchema(name);
  TBaseSchema(Session).CreateSchema(nullptr, name);
  TBaseUserStore(Session).UserLogin(QStringLiteral("Admin"), QString());
  return home;
}

/// Thirteen reference tables of `rows` rows each (a multiple of 1,000), names in no particular
/// order; the value tables are valued 0, 1, 2, ... in insertion order.
inline void fillReferenceTables(int rows) {
  TBaseSession &Session = *Data().BaseSession;
  const TBaseTableType tablesToFill[] = {tblArtist, tblAlbum,   tblComposer, tblTextAuthor, tblProducer,
                                         tblStyle,  tblMood,    tblRate,     tblTempo,      tblType,
                                         tblInfo,   tblCountry, tblSex};
  for (TBaseTableType table : tablesToFill) {
    const QString t = TBaseTableType::GetTableName(table);
    const bool values = table == tblMood || table == tblRate || table == tblTempo;
    for (int start = 0; start < rows; start += 1000) {
      QStringList list;
      for (int i = start; i < start + 1000; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(t).arg((i * 7919L) % rows, 5, 10, QLatin1Char('0'));
        list << (values ? QStringLiteral("('%1', %2)").arg(name).arg(i) : QStringLiteral("('%1')").arg(name));
      }
      auto lock = Session.Lock();
      Session.ExecuteQuery(QStringLiteral("INSERT INTO `%1` (`%1_Name`%2) VALUES %3")
                               .arg(t, values ? QStringLiteral(", `%1_Value`").arg(t) : QString(), list.join(',')),
                           QString());
    }
  }
}

}  // namespace bench
