// The commands of the partition tree: adding, editing (the partition dialog), deleting and
// synchronising partitions, each through the window commands' one guard (Guard).
#include "ui/Frame_BasePartition.h"
#include "ui/Frame_BasePartitionPrivate.h"

#include "data/gui/Data_Gui.h"
#include "base/BaseSession.h"
#include "base/BasePartitionTree.h"
#include "base/BaseUnattendedSync.h"
#include "base/gui/BaseFileInfoDialog.h"
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "ui/Form_Base_Partition.h"

#include <QTreeWidget>

using namespace talvenor::ui::partition;

// ---------------------------------------------------------------------------------------------
// Commands

void TFrameBasePartition::Guard(const std::function<void()> &ACommand) { GuardCommand(this, ACommand); }

bool TFrameBasePartition::Allowed(std::initializer_list<TBaseUserRight> ARights) const {
  for (TBaseUserRight right : ARights)
    if (!SettingsPtr() || !Settings().AllowAction(right, true))
      return false;
  return true;
}

void TFrameBasePartition::ToolButton_AddClick() {
  const TBasePartition *selected = SelectedPartition();
  AddNewPartition(selected ? selected->Parent : nullptr);
}

void TFrameBasePartition::ToolButton_AddChildClick() { AddNewPartition(SelectedPartition()); }

void TFrameBasePartition::AddNewPartition(const TBasePartition *AParent) {
  if (FReadOnly)
    return;
  const bool shift = ShiftState();
  if (!Allowed({urAddPartition}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urAddPartition});
  // The parent as it is now: the dialogs below may outlive this rebuild. A child of the archive
  // is a top-level partition.
  const TInteger parentID = AParent && !AParent->IsArchive() ? AParent->DBID : TInteger();
  const std::unique_ptr<TBasePartition> parent = AParent ? detachedCopy(*AParent) : nullptr;
  bool failed = false;
  Guard([&] {
    TBasePartition partition;
    if (shift) {
      TDialogSelectFolder picker(this);
      picker.SetFolder(FLastFolder);
      if (picker.Execute()) {
        QString error;
        const QString folder = TFormBasePartition::NormalizeFolder(picker.Folder(), error);
        if (!folder.isEmpty()) {
          FLastFolder = folder;
          partition.Folder = folder;
          partition.Name = TFileUtil::GetLastFolder(folder);
          partition.Sync = true;
        }
      }
    }
    if (!TFormBasePartition::Execute(this, partition))
      return;
    partition.ParentID = parentID;
    partition.Parent = parent.get();  // named when it is gone
    failed = true;
    TBasePartitionTree(*Data().BaseSession).AddPartition(partition, false);
    partition.Parent = nullptr;
    failed = false;
    ReloadPartitions(partition.DBID);
    if (partition.IsFolder())
      ToolButton_SynchClick();
  });
  // A parent deleted elsewhere is no longer shown.
  if (failed)
    Guard([&] { ReloadPartitions(TInteger(0)); });
}

void TFrameBasePartition::ToolButton_EditClick() {
  if (FReadOnly || !HasSelection() || IsArchiveSelected())
    return;
  if (!Allowed({urEditPartition}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urEditPartition});
  // The dialog edits a copy: the record of the tree changes only through the reload.
  std::unique_ptr<TBasePartition> partition = detachedCopy(*SelectedPartition());
  const std::unique_ptr<TBasePartition> read = detachedCopy(*partition);
  if (!TFormBasePartition::Execute(this, *partition))
    return;
  Guard([&] { TBasePartitionTree(*Data().BaseSession).UpdatePartitionAndFolder(*partition, *read); });
  Guard([&] { ReloadPartitions(partition->DBID); });
}

TBasePartition *TFrameBasePartition::NeighbourPartition(TBasePartition *P, const QList<TBasePartition *> &AList,
                                                        TBasePartition *ADefault) {
  const qsizetype index = AList.indexOf(P);
  if (AList.size() > 1 && index >= 0)
    return index == 0 ? AList.at(1) : AList.at(index - 1);
  return ADefault;
}

void TFrameBasePartition::ToolButton_DeleteClick() {
  if (FReadOnly || !HasSelection() || IsArchiveSelected())
    return;
  const bool shift = ShiftState();
  if (!Allowed({urDelPartition}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urDelPartition});
  TBasePartition *partition = SelectedPartition();
  TBasePartition *next = nullptr;
  if (partition->Parent) {
    next = NeighbourPartition(partition, partition->Parent->Children, partition->Parent);
  } else {
    QList<TBasePartition *> topLevel;
    for (int i = 0; i < FPartitions->Count(); ++i)
      if (TBasePartition *p = FPartitions->Items(i); !p->Parent)
        topLevel << p;
    next = NeighbourPartition(partition, topLevel, FArchive);
  }
  // The rebuilds below free these records: keep what is needed by value.
  const TInteger nextID = next && !next->IsArchive() ? next->DBID : TInteger();
  std::unique_ptr<TBasePartition> target = detachedCopy(*partition);
  SysUtil.SetWait();
  bool deleted = false;
  Guard([&] { deleted = AskDeletePartition(*target, shift); });
  SysUtil.ReleaseWait();
  // After a failure too: the tree shows the base as stored.
  Guard([&] { ReloadPartitions(deleted && nextID.IsNotNull() ? nextID : TInteger(0)); });
  if (QTreeWidgetItem *archiveNode = PartitionNode(FArchive); deleted && nextID.IsNull() && archiveNode)
    TreeView->setCurrentItem(archiveNode);
}

bool TFrameBasePartition::AskDeletePartition(TBasePartition &APartition, bool AShift) {
  TBaseSession &Session = *Data().BaseSession;
  TBasePartitionTree tree(Session);
  // Asked about the subtree as the base holds it now; the delete finds it so again under the
  // tree's lock, or the user is asked again about what changed.
  TPartitionSubtree asked = tree.StoredSubtree(APartition.DBID.AsInteger());
  if (!asked.Exists)
    throw Exception(LangFormat(QStringLiteral("Error.Partition.NoLonger"), APartition.Name.AsString()));
  // What is asked is what is done.
  const TFileRemoval removal = RemovalOnDelete(AShift);
  const bool useArchive = removal == TFileRemoval::Archive;
  // Asked again only about a change in what the delete takes, and told which.
  for (QString changed;;) {
    const bool withFiles = asked.Files != 0;
    QString text;
    if (!withFiles) {
      text = LangFormat(QStringLiteral("DeletePartitionQuestion"), asked.Name);
    } else {
      if (!useArchive && !Allowed({urDelFile}))
        return false;
      text = LangFormat(QStringLiteral("DeletePartitionAndFilesQuestion"), asked.Name) + QStringLiteral("\n\n") +
             RemovalText(removal);
    }
    if (!TMessageBox::YesNo(this, changed + text, withFiles ? mbiWarning : mbiQuestion))
      return false;
    try {
      const TBaseCommandRights commandRights(Session,
                                             withFiles && !useArchive ? TBaseUserRights{urDelFile} : TBaseUserRights{});
      tree.DeletePartition(APartition, asked, removal);
      return true;
    } catch (const EPartitionChanged &e) {
      changed = LangText(QStringLiteral("PartitionChangedMeanwhile")) + u'\n' + e.Now.ChangesSince(asked).join(u'\n') +
                QStringLiteral("\n\n");
      asked = e.Now;
    }
  }
}

void TFrameBasePartition::ToolButton_SynchClick() {
  if (FReadOnly)
    return;
  const TBasePartition *selected = SelectedPartition();
  if (!selected)
    return;
  if (!Allowed({urEditPartition, urAddFile}))
    return;
  const TBaseCommandRights commandRights(*Data().BaseSession, {urEditPartition, urAddFile});
  std::unique_ptr<TBasePartition> partition = detachedCopy(*selected);
  const QString folder = partition->Folder.AsString();
  if (!partition->IsFolder() || !TFileUtil::FolderExists(folder)) {
    TMessageBox::Error(this, LangText(QStringLiteral("FolderNotFound")) + QLatin1Char('\n') + folder);
    return;
  }
  if (SelectFileInfoTypes(this, FSynchInfo, false, bfkRead, false, false) != 1)
    return;
  Guard([&] {
    QString message;
    const TSyncConfirm confirm = [&](const QString &AFolder, int AStoredFiles) {
      // Default No: an unmounted share looks like an empty folder.
      const int answer = TMessageBox::Custom(
          this,
          LangFormat(QStringLiteral("SynchEmptyFolderQuestion"), partition->Name.AsString(),
                     AFolder + QStringLiteral(" (%1)").arg(AStoredFiles)),
          TButtonPairs{{LangText(QStringLiteral("Yes")), mrYes}, {LangText(QStringLiteral("No")), mrNo}}, mbiWarning,
          {}, {}, mrNo);
      return answer == mrYes;
    };
    const TSyncOutcome outcome =
        TBaseUnattendedSync(*Data().BaseSession).SyncOne(*partition, FSynchInfo, true, confirm, message);
    // Failures that did not raise: the user hears of them, and of files left out.
    if (outcome == TSyncOutcome::Failed)
      TMessageBox::Error(this, message);
    else if (outcome == TSyncOutcome::Done && !message.isEmpty())
      TMessageBox::Warning(this, message);
  });
  Guard([&] {
    Data().LoadAllTables();
    ReloadPartitions(partition->IsArchive() ? TInteger(-1) : partition->DBID);
  });
}

TSyncReport TFrameBasePartition::SynchronizeAuto(bool AShowProgress) {
  return TBaseUnattendedSync(*Data().BaseSession).Run(*Data().BasePartitions, DefaultFileInfoTypes(), AShowProgress);
}
