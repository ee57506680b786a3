#include "baseui/gui/BaseUi_Settings.h"
#include "base/BaseUserStore.h"

#include "baseui/gui/BaseUi_Data.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/database/Class_DB_Types.h"
#include "config/gui/Form_Settings.h"
#include "data/Class_Data.h"
#include "data/gui/Data_Gui.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"

#include <QWidget>

namespace {

/// Another user than AUser already has the name (letter case ignored).
bool nameTaken(const TBaseUserList &AList, const QString &AName, const TBaseUser *AUser) {
  for (int from = 0, i; (i = AList.IndexOfName(AName, from, false)) >= from; from = i + 1)
    if (AList.Items(i) != AUser)
      return true;
  return false;
}

/// Opens the editor until the name is free or the editor is cancelled.
bool editUntilFree(QWidget *AOwner, TBaseUser &AUser, const TBaseUserList &AList, const TBaseUser *AExcept) {
  for (;;) {
    if (!AUser.Modify(AOwner))
      return false;
    if (!nameTaken(AList, AUser.Name.AsString(), AExcept))
      return true;
    TMessageBox::Ok(AOwner, LangFormat(QStringLiteral("BaseUserExists"), AUser.Name.AsString()), mbiWarning);
  }
}

template <typename F>
bool guarded(QWidget *AOwner, F AWork) {
  bool result = false;
  GuardCommand(AOwner, [&] { result = AWork(); });
  return result;
}

/// The users page's list, read when the page opens, on F5 and after each command: the page's
/// own, never kept past what the base holds.
class TSettingsUsersPage : public ISettingsUsers {
public:
  /// None without a base, or before the first Load.
  TBaseUserList *List() const {
    TData *data = DataOrNull();
    return data && data->BaseSession ? FList.get() : nullptr;
  }

  void Load() override {
    TData *data = DataOrNull();
    if (!data || !data->BaseSession) {
      FList.reset();
      return;
    }
    auto list = std::make_unique<TBaseUserList>();
    TBaseUserStore(*data->BaseSession).LoadUsers(*list);
    FList = std::move(list);
  }
  int Count() const override {
    const TBaseUserList *list = List();
    return list ? list->Count() : 0;
  }
  QString Name(int ARow) const override {
    const TBaseUser *user = userAt(ARow);
    return user ? user->Name.AsString() : QString();
  }
  bool IsAdmin(int ARow) const override {
    const TBaseUser *user = userAt(ARow);
    return user && user->IsAdmin;
  }
  bool Add(QWidget *AOwner) override;
  bool Edit(QWidget *AOwner, int ARow) override;
  bool Delete(QWidget *AOwner, int ARow) override;

private:
  std::unique_ptr<TBaseUserList> FList;

  TBaseUser *userAt(int ARow) const {
    TBaseUserList *list = List();
    return list && ARow >= 0 && ARow < list->Count() ? list->Items(ARow) : nullptr;
  }
};

bool TSettingsUsersPage::Add(QWidget *AOwner) {
  TBaseUserList *list = List();
  if (!list || !BaseUserIsAdmin())
    return false;
  return guarded(AOwner, [&] {
    std::unique_ptr<TAbstractData> item = list->NewItem();
    auto *user = static_cast<TBaseUser *>(item.get());
    if (!editUntilFree(AOwner, *user, *list, nullptr))
      return false;
    const TBaseUser none;  // as read: nothing, a new user
    TBaseUserStore(MainBaseSession()).SaveBaseUser(*user, &none);
    list->Add(std::move(item), false, -1);
    return true;
  });
}

bool TSettingsUsersPage::Edit(QWidget *AOwner, int ARow) {
  TBaseUserList *list = List();
  TBaseUser *user = userAt(ARow);
  if (!user || !BaseUserIsAdmin())
    return false;
  return guarded(AOwner, [&] {
    // The editor works on a copy: the listed user changes only once the base holds the change.
    std::unique_ptr<TAbstractData> item = list->NewItem();
    auto *copy = static_cast<TBaseUser *>(item.get());
    copy->Assign(*user);
    if (!editUntilFree(AOwner, *copy, *list, user))
      return false;
    TBaseSession &session = MainBaseSession();
    const bool himself =
        session.UserLoggedIn() && !user->DBID.IsNull() && user->DBID.AsInteger() == session.BaseUser().DBID.AsInteger();
    if (!TBaseUserStore(session).SaveBaseUser(*copy, user)) {
      TMessageBox::Ok(AOwner, LangText(QStringLiteral("UnableUnsetAdmin")), mbiWarning);
      return false;
    }
    // The login page offers the user saved last: after a rename, the name the base holds now.
    if (himself)
      if (TSettings *settings = dynamic_cast<TSettings *>(SettingsPtr()))
        settings->LoginUserRenamed(session.Database(), user->Name.AsString(), copy->Name.AsString());
    user->Assign(*copy);
    return true;
  });
}

bool TSettingsUsersPage::Delete(QWidget *AOwner, int ARow) {
  TBaseUserList *list = List();
  TBaseUser *user = userAt(ARow);
  if (!user || !BaseUserIsAdmin())
    return false;
  // The cached list answers at once; the base decides again under its locks.
  if (user->IsAdmin && list->CountAdmins() == 1) {
    TMessageBox::Ok(AOwner, LangText(QStringLiteral("UnableDeleteUser")), mbiWarning);
    return false;
  }
  if (!TMessageBox::OkCancel(AOwner, LangFormat(QStringLiteral("QuestionDeleteUser"), user->Name.AsString()),
                             mbiWarning))
    return false;
  return guarded(AOwner, [&] {
    if (!TBaseUserStore(MainBaseSession()).DeleteBaseUser(*user)) {
      TMessageBox::Ok(AOwner, LangText(QStringLiteral("UnableDeleteUser")), mbiWarning);
      return false;
    }
    list->Remove(user);
    return true;
  });
}

}  // namespace

TBaseUserList *SettingsUsers(TSettingsForm &AForm) {
  auto *page = dynamic_cast<TSettingsUsersPage *>(AForm.Users());
  return page ? page->List() : nullptr;
}

void InstallSettingsFormBase() {
  TSettingsFormBaseHooks hooks;
  hooks.AllowSettings = [] { return BaseUserAllowed(urSettings); };
  hooks.AllowSettingsOrLocal = [](QString &Unreachable) {
    TData *data = DataOrNull();
    if (!data || !data->BaseSession || !data->BaseSession->UserLoggedIn())
      return false;
    try {
      // The base's generation first: a statement even for the stand-in administrator, whose
      // rights need none.
      data->BaseSession->CheckNotRestored();
      data->BaseSession->CheckUserRights({urSettings});
      return true;
    } catch (const std::exception &e) {
      // A server out of reach refused nothing: the workstation's own pages open, and why the
      // others do not is said. A refusal is said as every right's check says it.
      const QString message = QString::fromUtf8(e.what());
      if (ServerOutOfReach(e)) {
        ExceptionUtil.Log(e);
        Unreachable = message;
        return true;
      }
      if (!LogInAgainIfTold(nullptr, message))
        TMessageBox::Warning(nullptr, message);
    }
    return false;
  };
  hooks.IsAdmin = [] { return BaseUserIsAdmin(); };
  hooks.NewUsers = [] { return std::make_unique<TSettingsUsersPage>(); };
  hooks.ImportV2 = [](QWidget *owner) { Import_V2(owner); };
  TSettingsForm::SetBaseHooks(std::move(hooks));
}
