/*
 * Keeps the list templates in memory and moves them to and from one file each. A set holds one
 * list per play type, reached through slot(), and builds each file name from its own name and the
 * play type. The list of sets passes clearing, loading and saving on to every set, ignoring the
 * folder and file names it is given.
 */
#include "playlist/lists/Class_PlayListSettings.h"

#include "foundation/File_Functions.h"
#include "playlist/lists/PlayListEnvironment.h"

namespace {

// Maps ptFile (1) to 0 and ptSource (7) to 6. The check must precede the subtraction, which would
// wrap round to a huge index for ptNone.
size_t slot(TPlayType APlayType) {
  if (APlayType < TPlayType::ptFile || APlayType > TPlayType::ptSource)
    throw ERangeError(QStringLiteral("No list template for the play type %1").arg(int(APlayType)));
  return size_t(APlayType) - size_t(TPlayType::ptFile);
}

// Must name every type that slot() accepts: the constructor makes lists only for these, and one
// left out would stay a null pointer.
constexpr TPlayType kTemplateTypes[] = {TPlayType::ptFile,      TPlayType::ptMusic, TPlayType::ptProgram,
                                        TPlayType::ptAdvertise, TPlayType::ptNews,  TPlayType::ptJingle,
                                        TPlayType::ptSource};

}  // namespace

// These words are folder names on disk, so changing one would cut the set off from its saved
// templates.
QString TPlayListSettingsTypeHelper::ToString(TPlayListSettingsType AValue) {
  switch (AValue) {
  case pstDefault: return QStringLiteral("Default");
  case pstReserv: return QStringLiteral("Reserve");
  case pstStart: return QStringLiteral("Start");
  }
  throw Exception(QStringLiteral("No ToString for TPlayListSettingsType = ") + QString::number(int(AValue)));
}

TPlayListSettings::TPlayListSettings(TPlayListSettingsType ASettingsType) : SettingsType(ASettingsType) {
  for (TPlayType type : kTemplateTypes) {
    FPlaylistData[slot(type)] = std::make_unique<TPlayList>();
    // Needs the list made just above, as ClearType dereferences it.
    ClearType(type);
  }
}

TPlayListSettings::~TPlayListSettings() = default;

void TPlayListSettings::Clear() {
  for (TPlayType type : kTemplateTypes)
    ClearType(type);
}

void TPlayListSettings::ClearType(TPlayType APlayType) {
  TPlayList *list = GetData(APlayType);
  list->Clear();
  // Set after the clearing, which also clears the header that holds the play type.
  list->Header.PlayType = APlayType;
}

TPlayList *TPlayListSettings::GetData(TPlayType APlayType) const { return FPlaylistData[slot(APlayType)].get(); }

// No separator is put before the set's name, so the settings folder must end with one. The music
// template of the Start set becomes "Start/Mus.mpl" below that folder.
QString TPlayListSettings::IniFileName(TPlayType APlayType) const {
  return PlayListEnvironment().Folder_ListSettings + TPlayListSettingsTypeHelper::ToString(SettingsType) + u'/' +
         TPlayTypeHelper::ToString(APlayType) + TPlayTypeHelper::Extension(APlayType);
}

void TPlayListSettings::Load() {
  for (TPlayType type : kTemplateTypes)
    Load(type);
}

void TPlayListSettings::Load(TPlayType APlayType) {
  const QString name = IniFileName(APlayType);
  // With no file the template keeps what it holds in memory; it is not cleared.
  if (TFileUtil::FileExists(name))
    GetData(APlayType)->LoadFromFile(name);
}

void TPlayListSettings::Save() {
  for (TPlayType type : kTemplateTypes)
    Save(type);
}

// Saving also makes this name the list's own data file name.
void TPlayListSettings::Save(TPlayType APlayType) { GetData(APlayType)->SaveToFile(IniFileName(APlayType)); }

void TPlayListSettings::Delete(TPlayType APlayType) {
  const QString name = IniFileName(APlayType);
  if (TFileUtil::FileExists(name))
    TFileUtil::DeleteFile(name);
}

// ---------------------------------------------------------------------------------------------

TPlayListSettingsList::TPlayListSettingsList() {
  // The list owns the sets; FSettingsData only borrows the pointers, indexed by the enum value
  // from 0 to 2.
  for (TPlayListSettingsType type : {pstDefault, pstReserv, pstStart})
    FSettingsData[type] = Add(std::make_unique<TPlayListSettings>(type));
}

// Empties the sets without removing them, which keeps the borrowed pointers valid.
void TPlayListSettingsList::Clear() {
  for (TPlayListSettings *set : FSettingsData)
    if (set)
      set->Clear();
}

// True even when no template file was found.
bool TPlayListSettingsList::LoadFromFolder(const QString &, bool, bool) {
  for (TPlayListSettings *set : *this)
    set->Load();
  return true;
}

bool TPlayListSettingsList::LoadFromPath(const QString &, bool) { return LoadFromFolder(QString(), false); }

void TPlayListSettingsList::SaveToFolder(const QString &) {
  for (TPlayListSettings *set : *this)
    set->Save();
}

void TPlayListSettingsList::SaveToFile(const QString &) { SaveToFolder(); }

TPlayListSettings *TPlayListSettingsList::GetData(TPlayListSettingsType ISettingsType) const {
  // The enum is unsigned, so only the upper end needs a test.
  if (ISettingsType > pstStart)
    throw ERangeError(QStringLiteral("No list template set %1").arg(int(ISettingsType)));
  return FSettingsData[ISettingsType];
}
