// The conflict question of a file save, as a message box.

#include "ui/FileSaveQuestion.h"
#include "base/BaseFileStore.h"

#include "components/gui/MessageBox_Functions.h"
#include "foundation/Language_Functions.h"

#include <QPointer>
#include <QWidget>

namespace {

constexpr int KeepMine = 100;
constexpr int TakeTheirs = 101;

// An empty value would leave nothing after its caption, so a text from the language file stands in
// its place.
QString shown(const QString &Value) { return Value.isEmpty() ? LangText(QStringLiteral("SaveConflict.Empty")) : Value; }

// The field's caption is looked up by column: for a column Title the key is
// SaveConflict.Field.Title, so a column that can conflict needs its own entry in the language
// files.
QString questionText(const TFileSaveConflict &Conflict) {
  const QString field = LangText(QStringLiteral("SaveConflict.Field.") + Conflict.Column);
  return LangFormat(QStringLiteral("SaveConflict.Question"), field, Conflict.FileName) + QStringLiteral("\n\n") +
         LangFormat(QStringLiteral("SaveConflict.Stored"), shown(Conflict.Stored)) + QLatin1Char('\n') +
         LangFormat(QStringLiteral("SaveConflict.Mine"), shown(Conflict.Mine)) + QStringLiteral("\n\n") +
         LangText(QStringLiteral("SaveConflict.Choose"));
}

}  // namespace

TFileSaveAsk FileSaveQuestion(QWidget *Owner) {
  // The returned function may be called much later; the QPointer turns to null if Owner is
  // destroyed first.
  return [owner = QPointer<QWidget>(Owner)](const TFileSaveConflict &Conflict) {
    const TButtonPairs buttons{{LangText(QStringLiteral("SaveConflict.KeepMine")), KeepMine},
                               {LangText(QStringLiteral("SaveConflict.TakeTheirs")), TakeTheirs}};
    // Every result except TakeTheirs counts as true, so a closed box keeps the user's value.
    return TMessageBox::Custom(owner.data(), questionText(Conflict), buttons, mbiQuestion, {},
                               LangText(QStringLiteral("SaveConflict.Title")), KeepMine) != TakeTheirs;
  };
}
