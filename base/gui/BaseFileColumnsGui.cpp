// The file list's columns on a list view: the column set and each cell's colours and icons.
#include "base/gui/BaseFileColumnsGui.h"

#include "base/BaseSession.h"
#include "base/BaseFileStore.h"
#include "components/gui/KZColumnWidth.h"
#include "components/gui/KZListView.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_TagData.h"
#include "media/gui/Class_Resources.h"

#include <QHeaderView>

void TBaseFileColumnsView::Update(TKZListView &ListView) {
  ListView.ReadColumns(true);
  for (const TBaseFileColumnDef &def : Columns()) {
    const QString caption = LangText(QLatin1String(def.CaptionKey));
    ListView.CreateColumn(def.Tag, FitColumnTextWidth(ListView.horizontalHeader(), {caption}, def.Width), def.Align,
                          def.Shown, caption, false, -1);
  }
  ListView.UpdateColumns();
}

namespace {

/// Whether the rows hold a waveform, asked for the row painted and the rows after it in one
/// statement: a paint or a scroll asks about once per screenful (the server reads each stored
/// text it checks, so no more rows than that). A failed question leaves the rows as they were
/// (the link shows a waveform); the next paint asks again.
void learnWaveForms(TBaseSession &Session, const TBaseFileList &DataList, int ARow) {
  constexpr int kRows = 64;
  QList<TBaseFile *> files;
  for (int row = ARow; row < DataList.Count() && row < ARow + kRows; ++row)
    files << static_cast<TBaseFile *>(DataList.Items(row));
  try {
    TBaseFileStore(Session).LearnWaveForms(files);
  } catch (const std::exception &) {
  }
}

}  // namespace

void TBaseFileColumnsView::OnCellData(const TBaseFileList &DataList, int ARow, int, int ATag, TKZCellParams &Params,
                                      const TBaseFileCellSources &Sources) {
  const TSettings *settings = SettingsPtr();
  if ((settings && !settings->IsAlive) || !DataList.IsValidIndex(ARow))
    return;
  TBaseFile &file = *static_cast<TBaseFile *>(DataList.Items(ARow));
  Params.Text = GetCellText(ATag, ARow, file);
  const TCommonResources *images = TCommonResources::Instance();
  const auto icon = [&Params](const TKZImageList *list, int index) {
    Params.ImageList[0] = list;
    Params.ImageIndex[0] = index;
  };
  switch (ATag) {
  case ColFade: {
    Params.BoxWidth = -1;
    const TBaseFadeList *presets = Sources.Presets;
    TBaseFade *preset = nullptr;
    if (!file.BaseFade.GetID().isEmpty() && presets)
      preset = const_cast<TBaseFadeList *>(presets)->FindByName(file.BaseFade.Name.AsString());
    if (preset)
      Params.BoxColor = ToQColor(preset->Fade.GetColor());
    else
      Params.FontColor = ToQColor(TColor(clGray));
    break;
  }
  case ColWaveForm: {
    if (!file.IsWaveFormKnown() && Sources.Session)
      learnWaveForms(*Sources.Session, DataList, ARow);
    const bool peaks = !file.WaveForm.AsString().isEmpty();
    const bool trim = file.BaseFade.Fade.ExtraMarks.HasTrimFade();
    icon(images ? &images->Images_Media_Wave : nullptr, peaks && trim ? 0 : peaks ? 1 : trim ? 2 : -1);
    break;
  }
  case ColTagMark: icon(images ? &images->Images_Media_Tag : nullptr, file.TagData().GetStateIndex() - 1); break;
  default: break;
  }
}
