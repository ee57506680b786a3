/*
 * Lists the databases of one server that match given kinds and a version range, and lets the user
 * pick one. Execute stores the criteria in the form, has ReadSchemas fill FSchemas and the combo
 * box from them, and only then shows the dialog. The combo box carries each schema's ID as item
 * data, and that ID leads back from the chosen line to the entry in FSchemas.
 */
#include "data/gui/Form_DB_SelectDataBase.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/gui/Form_Buttons.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormDBSelectDataBase::TFormDBSelectDataBase(QWidget *AOwner)
    : QDialog(AOwner), FDBConnection(std::make_unique<TDBConnection>()), FSchemas(std::make_unique<TDBSchemas>()) {
  setObjectName(QStringLiteral("FormDBSelectDataBase"));
  setWindowTitle(QStringLiteral("Выбор базы данных"));
  (new TLanguage(this))->Section = QStringLiteral("Common.Form.DB.SelectDataBase");
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  Label_BaseName = new QLabel(QStringLiteral("База"), this);
  Label_BaseName->setObjectName(QStringLiteral("Label_BaseName"));
  Combo_Bases = new QComboBox(this);
  Combo_Bases->setObjectName(QStringLiteral("Combo_Bases"));
  Combo_Bases->setMinimumWidth(260);
  row->addWidget(Label_BaseName);
  row->addWidget(Combo_Bases, 1);
  layout->addLayout(row);
  const TOkCancelPanel panel = MakeOkCancelPanel(this, QStringLiteral("Ok"));
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  Button_Cancel->setText(QStringLiteral("Отмена"));
  layout->addWidget(panel.Panel);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

TFormDBSelectDataBase::~TFormDBSelectDataBase() = default;

// FLogin, the kinds and the version limits must be set before the call. Both lists are emptied
// first, so a failed connection leaves no entries of an earlier read.
void TFormDBSelectDataBase::ReadSchemas() {
  FSchemas->Clear();
  Combo_Bases->clear();
  FDBConnection->SetDBLogin(FLogin);
  FDBConnection->Connect(QString());
  FDBConnection->ReadSchemas(FDBTypes, *FSchemas, FMinVersion, FMaxVersion);
  for (int i = 0; i < FSchemas->Count(); ++i)
    Combo_Bases->addItem(FSchemas->Items(i)->GetCaption(), QString(FSchemas->Items(i)->ID()));
}

// Replaces QDialog's slot, which is virtual, so the OK button connected to QDialog::accept arrives
// here too. With an empty list the index is -1 and the dialog stays open after the message.
void TFormDBSelectDataBase::accept() {
  if (Combo_Bases->currentIndex() < 0) {
    TMessageBox::Error(this, LangText(QStringLiteral("Error.NoDBSelected")));
    return;
  }
  QDialog::accept();
}

bool TFormDBSelectDataBase::Execute(QWidget *AOwner, TDBSchema &ADataBase, const TDBLogin &ALogin, TDBTypes ADBTypes,
                                    const QString &AMinVersion, const QString &AMaxVersion) {
  TFormDBSelectDataBase form(AOwner);
  form.FLogin = ALogin;
  form.FDBTypes = ADBTypes;
  form.FMinVersion = AMinVersion;
  form.FMaxVersion = AMaxVersion;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Also restores the cursor when ReadSchemas raises; the exception then goes on to the caller
    // and the dialog is never shown.
    struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    form.ReadSchemas();
  }
  // findData gives -1 for a name not in the list; the combo box then stays on its first entry,
  // which Qt selects when an item is added to an empty box.
  const int index = form.Combo_Bases->findData(QString(ADataBase.ID()));
  if (index >= 0)
    form.Combo_Bases->setCurrentIndex(index);
  if (form.exec() != QDialog::Accepted)
    return false;
  auto *schema =
      dynamic_cast<TDBSchema *>(form.FSchemas->FindByID(TDataID(form.Combo_Bases->currentData().toString())));
  if (!schema)
    return false;
  // The entry belongs to the form's FSchemas and goes with it at return, so its values are taken
  // over here.
  ADataBase.Assign(*schema);
  return true;
}
