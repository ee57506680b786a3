// What file records take from the data object: its connection and copies of its fade presets.
#include "base/BaseFile.h"

#include "base/BaseSession.h"
#include "base/BaseFilePrivate.h"
#include "foundation/Exceptions.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

std::atomic<TBaseSession *> sourceConnection{nullptr};
std::atomic<const TBaseFadeList *> sourceFades{nullptr};

std::shared_ptr<const TFade> copyOf(const TBaseFade &AFade) {
  auto fade = std::make_shared<TFade>();
  fade->Assign(AFade.Fade);
  fade->SetID(AFade.Name.AsString());
  return fade;
}

}  // namespace

void SetBaseFileSources(TBaseSession *Connection, const TBaseFadeList *FadeList) {
  sourceConnection = Connection;
  sourceFades = FadeList;
}

const TBaseFadeList *BaseFileFadeList() { return sourceFades; }

TBaseSession *BaseFileConnection() { return sourceConnection; }

void TBaseFile::LoadWaveForm() {
  TBaseSession *connection = sourceConnection;
  if (!connection)
    throw Exception(QStringLiteral("There is no music base connection to read the waveform from"));
  LoadWaveForm(*connection);
}

talvenor::base::TFilePresets talvenor::base::TFilePresets::Copy(const TInteger &FadeID) {
  TFilePresets result;
  const auto copy = [&] {
    const TBaseFadeList *list = sourceFades;
    if (!list || list->IsEmpty())
      return;
    result.DefaultID = list->GetDefaultFadeID();
    for (const TBaseFade *fade : *list) {
      if (!result.Default && fade->DBID == result.DefaultID && fade->DBID.IsNotNull()) {
        result.Default = copyOf(*fade);
        result.DefaultName = fade->Name.AsString();
      }
      if (!result.Preset && FadeID.IsNotNull() && fade->DBID.IsNotNull() && fade->DBID == FadeID)
        result.Preset = copyOf(*fade);
    }
  };
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread())
    copy();
  else
    QMetaObject::invokeMethod(app, copy, Qt::BlockingQueuedConnection);
  return result;
}
