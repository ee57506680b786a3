// The media list's registry of list kinds, filled with the .pro lists and the player lists.
#include "media/MediaListKinds.h"
#include "playlist/lists/Class_PlayListSettings.h"
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/Class_ProList.h"
#include "playlist/lists/PlayListEnvironment.h"

// Connects the playlist classes to callers that know only base list and media types. The
// environment is one function-local static, made on the first call and shared as a mutable
// reference. Each factory returns its list as the base class and leaves a typed raw pointer beside
// it. The registered handlers pass items through a short-lived list object, so the caller's media
// list exchanges copies with it.
TPlayListEnvironment &PlayListEnvironment() {
  static TPlayListEnvironment environment;
  return environment;
}

std::unique_ptr<TPropList> MakePlayLists(TPlayLists *&Typed) {
  auto list = std::make_unique<TPlayLists>();
  // Taken before the return moves ownership away: Typed owns nothing and dangles once the returned
  // list is destroyed.
  Typed = list.get();
  return list;
}

std::unique_ptr<TPropList> MakeListSettings(TPlayListSettingsList *&Typed) {
  auto list = std::make_unique<TPlayListSettingsList>();
  Typed = list.get();
  return list;
}

void RegisterPlaylistListKinds() {
  RegisterMediaListKind(extProList, {[](const QString &FileName, TMediaList &Items) {
                                       TProList list;
                                       const bool read = list.LoadFromFile(FileName);
                                       // Copies, since list dies with the lambda. Items is not
                                       // cleared here, and what was read is copied even when read
                                       // is false.
                                       for (TMedia *item : list.Medias)
                                         Items.AddCopy(item);
                                       return read;
                                     },
                                     [](const QString &FileName, const TMediaList &Items) {
                                       TProList list;
                                       for (TMedia *item : Items)
                                         list.Medias.AddCopy(item);
                                       list.SaveToFile(FileName);
                                       // true means only that SaveToFile came back without an
                                       // exception.
                                       return true;
                                     }});
  // Player lists get a reader only; the empty second handler leaves them without a writer.
  RegisterMediaListKind(extPlayerList, {[](const QString &FileName, TMediaList &Items) {
                                          TPlayList list;
                                          const bool read = list.LoadFromFile(FileName);
                                          for (TMedia *item : list.Medias)
                                            Items.AddCopy(item);
                                          return read;
                                        },
                                        {}});
}
