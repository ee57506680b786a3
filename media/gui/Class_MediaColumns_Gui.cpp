/*
 * Sets up the columns of a media list view and fills the colours, font style, text and icons of a
 * cell from one media item. The row overload of OnCellData looks the item up and hands it to the
 * item overload, which does the work and points the cell at the shared TCommonResources lists.
 * Those lists must therefore exist before cells are drawn and outlive the cell parameters.
 * InstallMediaQuestions is separate: it hooks a three-way question into the media environment.
 */
#include "media/gui/Class_MediaColumns_Gui.h"

#include "components/gui/KZListView.h"
#include "foundation/ColorUtil.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/gui/Class_Resources.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

void TMediaColumnsView::Update(TKZListView &ListView, TMediaColumnsType AType) {
  if (AType != mctEmbedded)
    ListView.ReadColumns(true);
  const QString card = LangText(QStringLiteral("Column_Card")) + QStringLiteral(": ");
  for (const TMediaColumnDef &def : ColumnsOf(AType)) {
    QString caption = LangText(QLatin1String(def.CaptionKey));
    // Tags 401 to 409 carry the card text in front: if it reads "Card", a caption "Title" becomes
    // "Card: Title".
    if (def.Tag >= 401 && def.Tag <= 409)
      caption = card + caption;
    ListView.CreateColumn(def.Tag, def.Width, def.Align, def.Shown, caption, false, -1);
  }
  if (AType != mctEmbedded)
    ListView.UpdateColumns();
}

void TMediaColumnsView::OnCellData(TMedia *Media, int ARow, int, int ATag, TKZCellParams &Params,
                                   const TMedia *CurrentMedia, TPlayStatus PlayStatus, bool ShowPlayPos,
                                   bool ShowPlayType) {
  const TCommonResources *images = TCommonResources::Instance();
  if (!Media || !images)
    return;
  TMedia &m = *Media;
  // Items are compared by address, and a stopped player highlights nothing even if CurrentMedia is
  // still set.
  const bool playing = ShowPlayPos && PlayStatus != psStop && Media == CurrentMedia;

  // Colours are Windows values (0x00BBGGRR) up to here; ToQColor is the one conversion.
  TColor background = m.Fade().GetColor();
  if (playing)
    background = TColorUtil::Mix(background, TColor(PlayingColor), 50);
  // This replaces the playing mix as well, so these two columns keep their play type colour while
  // the item plays.
  if ((ATag == 1 || ATag == 112) && (ShowPlayPos || ShowPlayType))
    background = TPlayTypeHelper::Color(m.PlayType, false);
  Params.BGColor = ToQColor(background);

  TColor font = m.Fade().GetFontColor();
  // The order decides: column 112 stays black and 115 red (red is the low byte) even for an item
  // with an error; column 111 keeps the item's own font colour.
  if (ATag == 112)
    font = TColor(0x000000);
  else if (ATag == 115)
    font = TColor(0x0000FF);
  else if (ATag != 111 && m.HasError())
    font = TColor(0x000080);
  Params.FontColor = ToQColor(font);

  Params.FontStyle = playing ? TFontStyles{fsBold} : m.Flag.IsPlayed ? TFontStyles{fsUnderline} : TFontStyles{};
  Params.Text = GetCaption(ATag, ARow, m, CurrentMedia, PlayStatus, ShowPlayPos);

  // Index -1 is passed where a slot has nothing to show.
  const auto icon = [&Params](int slot, const TKZImageList &list, int index) {
    Params.ImageList[size_t(slot)] = &list;
    Params.ImageIndex[size_t(slot)] = index;
  };
  switch (ATag) {
  case 0:
    if (ShowPlayPos) {
      const bool current = Media == CurrentMedia;
      icon(0, images->Images_Media_PlayStatus,
           current && PlayStatus == psPlay    ? 0
           : current && PlayStatus == psPause ? 1
                                              : -1);
    }
    icon(1, images->Images_Media_Mark, m.Mark == fmNone ? -1 : int(m.Mark));
    break;
  case 1:
    // The indexes follow the order in which TCommonResources adds its pictures; an automatic
    // jingle wins over a reserve.
    icon(0, images->Images_List_Type, m.Flag.IsAutoJingle ? 3 : m.Flag.IsReserve ? 2 : -1);
    icon(1, images->Images_List_Type, m.TextFileName().isEmpty() ? -1 : 4);
    break;
  // State 1 selects picture 0, and state 0 gives -1.
  case 2: icon(0, images->Images_Media_Tag, m.TagData().GetStateIndex() - 1); break;
  case 3: {
    const bool peaks = m.Fade().HasWaveFormData(), trim = m.Fade().ExtraMarks.HasTrimFade();
    icon(0, images->Images_Media_Wave, peaks && trim ? 0 : peaks ? 1 : trim ? 2 : -1);
    break;
  }
  case 115: icon(0, images->Images_Error, m.GetErrorText().isEmpty() ? -1 : 0); break;
  case 127: icon(0, images->Images_Hour_Mark, m.Flag.IsNewHour ? 0 : -1); break;
  default: break;
  }
}

void TMediaColumnsView::OnCellData(const TMediaList &Medias, int ARow, int ACol, int ATag, TKZCellParams &Params,
                                   const TMedia *CurrentMedia, TPlayStatus PlayStatus, bool ShowPlayPos,
                                   bool ShowPlayType) {
  if (!Medias.IsValidIndex(ARow))
    return;
  OnCellData(Medias.Items(ARow), ARow, ACol, ATag, Params, CurrentMedia, PlayStatus, ShowPlayPos, ShowPlayType);
}

void InstallMediaQuestions() {
  // The answer is 0 with subfolders, 1 without, and 2 for Skip or any other way of closing the
  // box. An Owner that is not a widget leaves the box without a parent.
  MediaEnvironment().FolderRecurse = [](QObject *Owner, const QString &Folder) {
    QMessageBox box(QMessageBox::Question, QString(), LangFormat(QStringLiteral("FolderRecurseQuestion"), Folder),
                    QMessageBox::NoButton, qobject_cast<QWidget *>(Owner));
    QPushButton *with = box.addButton(LangText(QStringLiteral("Option.Subfolders")), QMessageBox::YesRole);
    QPushButton *without = box.addButton(LangText(QStringLiteral("Option.NoSubfolders")), QMessageBox::NoRole);
    box.addButton(LangText(QStringLiteral("Skip")), QMessageBox::RejectRole);
    box.setDefaultButton(static_cast<QPushButton *>(nullptr));
    box.exec();
    return box.clickedButton() == with ? 0 : box.clickedButton() == without ? 1 : 2;
  };
}
