// The options dialog of file information.
#include "base/gui/BaseFileInfoDialog.h"

#include "components/gui/MessageBox_Functions.h"
#include "foundation/Language_Functions.h"

#include <QCheckBox>

#include <memory>
#include <vector>

namespace {

// One row of the option table: the caption key, the member its box switches, and whether this call
// offers the box at all.
struct Option {
  const char *key;
  TBaseFileInfoType member;
  bool shown;
  bool group;  // set apart from the boxes above it
};

}  // namespace

int SelectFileInfoTypes(QWidget *AOwner, TBaseFileInfoTypes &Infos, bool AskSelection, int Kind, bool ShowDuplicates,
                        bool ShowFolders, bool RowsSelected) {
  // A working copy: Infos stays untouched until a confirming button is known.
  const TBaseFileInfoTypes start = Infos.isEmpty() ? TBaseFileInfoTypes::All() : Infos;
  const bool read = Kind == bfkRead, write = Kind == bfkWrite, clean = Kind == bfkClean;
  // Table order is box order on screen. A row with shown false gets no box, so its member can't
  // come back in the result.
  const Option options[] = {
      {"Option.FileInfo", bfiInfo, read, false},
      {"Option.Tag", bfiTag, read || write, false},
      // Written, the fade goes into the tags: the box says so.
      {write ? "Option.TagFadeWrite" : "Option.TagFade", bfiTagFade, read || write, false},
      {"Option.WaveForm", bfiWaveForm, read || clean, false},
      {"Option.TrimFade", bfiTrimFade, read || clean, false},
      {"Option.MoveDuplicates", bfiDuplicates, ShowDuplicates, false},
      {"Option.CreatePartitions", bfiSubPartitions, ShowFolders, false},
      {"Option.SubFolders", bfiRecurse, ShowFolders, false},
      {"Option.ReloadFiles", bfiReload, read, true},
  };

  // boxes owns the widgets while checks only points at them, so boxes must outlive the dialog call
  // and the reading of the ticks below. boxes and members grow together: index i means the same
  // option in both, with hidden options missing from both.
  std::vector<std::unique_ptr<QCheckBox>> boxes;
  std::vector<TBaseFileInfoType> members;
  TCheckBoxes checks;
  for (const Option &option : options) {
    if (!option.shown)
      continue;
    auto box = std::make_unique<QCheckBox>(LangText(QString::fromLatin1(option.key)));
    box->setChecked(start.contains(option.member));
    if (option.group)
      box->setProperty("tag", 1);
    checks << box.get();
    members.push_back(option.member);
    boxes.push_back(std::move(box));
  }

  const QString text = LangText(read    ? QStringLiteral("BaseReadFilesInfo")
                                : write ? QStringLiteral("BaseWriteFilesInfo")
                                        : QStringLiteral("BaseReadCleanInfo"));
  TButtonPairs buttons;
  if (AskSelection)
    buttons << qMakePair(LangText(QStringLiteral("AllInList")), int(mrYes))
            << qMakePair(LangText(QStringLiteral("Selected")), int(mrNo));
  else
    buttons << qMakePair(LangText(QStringLiteral("Ok")), int(mrOk));
  buttons << qMakePair(LangText(QStringLiteral("Cancel")), int(mrCancel));

  const int result = TMessageBox::Custom(AOwner, text, buttons, mbiQuestion, checks, text,
                                         AskSelection && RowsSelected ? int(mrNo) : -1);
  if (result == mrCancel || result == mrNone)  // Cancel, Escape or the close box
    return result;
  // Example: for bfkWrite without the adding options, an Infos of bfiInfo and bfiTag comes back as
  // bfiTag alone if the ticks are left as they were, because bfiInfo has no box there.
  TBaseFileInfoTypes chosen;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i]->isChecked())
      chosen.include(members[i]);
  // Added even when the bfiInfo box is unticked or, as for bfkClean, not shown: ticking only
  // bfiTrimFade there gives both members.
  if (chosen.contains(bfiTrimFade))
    chosen.include(bfiInfo);
  Infos = chosen;
  return result;
}
