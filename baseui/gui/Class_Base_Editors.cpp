/*
 * Chooses the editing window by the record's dynamic type and hands the record to it.
 * InstallBaseEditors registers this dispatcher as the base library's hook, so a record's own
 * Modify ends up here. The fade editor is the one that comes from outside, through SetFadeEditor,
 * and lives in one shared slot.
 */
#include "baseui/gui/Class_Base_Editors.h"

#include "base/BaseArtist.h"
#include "base/BaseValue.h"
#include "base/BaseSession.h"
#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/Form_Base_Artist.h"
#include "baseui/gui/Form_Base_Data.h"
#include "baseui/gui/Form_Base_User.h"
#include "baseui/gui/Form_Base_Value.h"
#include "components/gui/MessageBox_Functions.h"
#include "foundation/Language_Functions.h"

#include <QWidget>

namespace BaseEditors {

namespace {
TFadeEditor &fadeEditor() {
  // Built on first use, so SetFadeEditor works whatever order the static objects of other units
  // start in.
  static TFadeEditor editor;
  return editor;
}
}  // namespace

void SetFadeEditor(TFadeEditor Editor) { fadeEditor() = std::move(Editor); }
bool HasFadeEditor() { return static_cast<bool>(fadeEditor()); }

bool EditBaseData(QWidget *AOwner, TBaseData &AData) {
  // The first class that fits decides: artists and value records before the plain name editor.
  if (auto *user = dynamic_cast<TBaseUser *>(&AData)) {
    if (!BaseUserIsAdmin()) {
      TMessageBox::Warning(AOwner, LangText(QStringLiteral("UserEditorAdminOnly")));
      return false;
    }
    return TFormBaseUser::Execute(AOwner, *user);
  }
  // A fade preset stops here even without an editor: the result is false instead of a fall through
  // to the name editor.
  if (auto *fade = dynamic_cast<TBaseFade *>(&AData))
    return HasFadeEditor() && fadeEditor()(AOwner, *fade);
  if (dynamic_cast<TBaseArtist *>(&AData))
    return TFormBaseData::Execute<TFormBaseArtist>(AOwner, AData);
  if (dynamic_cast<TBaseValue *>(&AData))
    return TFormBaseData::Execute<TFormBaseValue>(AOwner, AData);
  return TFormBaseData::Execute<TFormBaseData>(AOwner, AData);
}

}  // namespace BaseEditors

void InstallBaseEditors() {
  SetEditBaseDataHook([](QObject *AOwner, TBaseData &AData) {
    // The cast gives null for an owner that is no widget.
    return BaseEditors::EditBaseData(qobject_cast<QWidget *>(AOwner), AData);
  });
}
