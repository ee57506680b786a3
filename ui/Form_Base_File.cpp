/*
 * Edits one music file record, a group of records at once, or a single fade preset, all with the
 * same window. Execute_File works on a copy of the record, or on the group's common record;
 * Execute_Fade works on a copy of the preset. The path is the same in each case: record to
 * controls, modal showing, controls back to the record only on OK. ApplyModeLayout shows the parts
 * that fit the mode and then applies the user's rights. Tag commands read and write the music file
 * at once, without waiting for OK. FinishUse must run before the edited copy goes, because the tag
 * pages and the player point into it.
 */
#include "ui/Form_Base_File.h"
#include "base/BaseReferenceLookup.h"

#include "base/BaseFileGroup.h"
#include "base/BaseFileInfo.h"
#include "base/BaseFileStore.h"
#include "base/BaseTagPass.h"
#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/Class_Base_Editors.h"
#include "baseui/gui/TextColumnEdit.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/JXHeadLabel.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/Form_Buttons.h"
#include "data/gui/Data_Gui.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Language_Locale.h"
#include "foundation/TimeUtil.h"
#include "foundation/Values.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"
#include "media/Class_Media.h"
#include "media/FadeIDList.h"
#include "media/gui/Class_Resources.h"
#include "media/gui/Form_TextView.h"
#include "media/gui/Frame_VisualFade.h"
#include "media/gui/TagPages.h"
#include "ui/Class_Base_ComboAdapter.h"
#include "ui/Frame_BaseFileView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolBar>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The constructor adds one row for each table in this order. A table added here also needs its own
// case in referenceOf, or it would share the field of the default case.
const QList<TBaseTableType> kReferenceTables = {tblArtist, tblAlbum,    tblMood,     tblTempo,      tblRate, tblStyle,
                                                tblType,   tblComposer, tblProducer, tblTextAuthor, tblInfo};

/// The reference field of the file that a table's row edits.
TBaseData &referenceOf(TBaseFile &AFile, TBaseTableType ATable) {
  switch (ATable) {
  case tblArtist: return AFile.Artist;
  case tblAlbum: return AFile.Album;
  case tblMood: return AFile.Mood;
  case tblTempo: return AFile.Tempo;
  case tblRate: return AFile.Rate;
  case tblStyle: return AFile.Style;
  case tblType: return AFile.FileType;
  case tblComposer: return AFile.Composer;
  case tblProducer: return AFile.Producer;
  case tblTextAuthor: return AFile.TextAuthor;
  default: return AFile.Info;
  }
}

// Null and zero stay apart on screen: null gives an empty text, while 0 gives "0". ControlsToFile
// relies on this when it turns an empty track or year back into null.
QString intText(const TInteger &AValue) { return AValue.IsNull() ? QString() : QString::number(AValue.AsInteger()); }

/// The data object's fade presets; none without a data object.
TBaseFadeList *fadePresets() { return static_cast<TBaseFadeList *>(BaseDataListOf(tblFade)); }

// Converts milliseconds to a fraction of a day, the unit of TDateTime: 43200000 ms, twelve hours,
// gives 0.5.
TDateTime msToDateTime(qint64 AMs) { return double(AMs) / 86400000.0; }

/// The theme's icon, else the style's: a button without a picture would show nothing.
QIcon themeIcon(const char *AName, QStyle::StandardPixmap AFallback) {
  const QIcon icon = QIcon::fromTheme(QString::fromLatin1(AName));
  return icon.isNull() ? QApplication::style()->standardIcon(AFallback) : icon;
}

QToolButton *toolButton(QWidget *AParent, const QString &AName, const QIcon &AIcon) {
  auto *button = new QToolButton(AParent);
  button->setObjectName(AName);
  button->setIcon(AIcon);
  button->setAutoRaise(true);
  button->setFixedSize(24, 24);
  return button;
}

// Puts several widgets into one cell of a grid row. The widget at AStretchIndex takes the spare
// width; with -1 none does, and a stretch at the end keeps them at their own widths on the left.
QWidget *hbox(QWidget *AParent, std::initializer_list<QWidget *> AWidgets, int AStretchIndex = 0) {
  auto *box = new QWidget(AParent);
  auto *layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  int i = 0;
  for (QWidget *w : AWidgets) {
    // The widgets were made with the window as parent; they now belong to the box, so they hide,
    // disable and die with it.
    w->setParent(box);
    layout->addWidget(w, i++ == AStretchIndex ? 1 : 0);
  }
  if (AStretchIndex < 0)
    layout->addStretch(1);
  return box;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Date picker with a check box

TCheckedDatePicker::TCheckedDatePicker(QWidget *AParent) : QWidget(AParent) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  Check = new QCheckBox(this);
  Edit = new QDateEdit(this);
  Edit->setCalendarPopup(true);
  SetDisplayLocale(QLocale());
  layout->addWidget(Check);
  layout->addWidget(Edit, 1);
  // The tick is what decides between a date and no date. The editor keeps its date while disabled,
  // so ticking the box again brings back the date shown before.
  connect(Check, &QCheckBox::toggled, this, [this](bool on) {
    Edit->setEnabled(on);
    emit Changed();
  });
  connect(Edit, &QDateEdit::dateChanged, this, &TCheckedDatePicker::Changed);
  // A new check box is unticked and sends no toggled signal by itself, so the editor is disabled
  // by hand to match.
  Edit->setEnabled(false);
}

void TCheckedDatePicker::SetDisplayLocale(const QLocale &ALocale) {
  // The short date of the locale, with the year in full: a two-digit year cannot be told apart.
  QString format = ALocale.dateFormat(QLocale::ShortFormat);
  // A locale format such as "dd.MM.yy" becomes "dd.MM.yyyy". A format that has four already is
  // left alone, since replacing each "yy" in it would give eight.
  if (!format.contains(QLatin1String("yyyy")))
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  Edit->setLocale(ALocale);
  Edit->setDisplayFormat(format);
}

bool TCheckedDatePicker::IsEmpty() const { return !Check->isChecked(); }
void TCheckedDatePicker::SetEmpty(bool AEmpty) { Check->setChecked(!AEmpty); }
QDate TCheckedDatePicker::Date() const { return Edit->date(); }
// Setting a date also ticks the box, so a caller needs no SetEmpty(false). Changed can be sent
// twice, once for the date and once for the tick, so its receivers must bear being called again.
void TCheckedDatePicker::SetDate(const QDate &ADate) {
  Edit->setDate(ADate);
  Check->setChecked(true);
}

// ---------------------------------------------------------------------------------------------
// Construction

TFormBaseFile::TFormBaseFile(QWidget *AOwner, bool ForFile) : QDialog(AOwner), FForFile(ForFile) {
  setObjectName(QStringLiteral("FormBaseFile"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setProperty("helpKeyword", QStringLiteral("Base.Form.File"));
  // The controls must exist before TranslateForm, which fills in their captions, and before the
  // adapters, which are bound to them.
  BuildControls();
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Form.File");
  // This runs on every language load, and one can come while the window is still being built,
  // before FAdapters is made; hence the test for null.
  language->OnAfterLoadLanguage = [this](TLanguage *) {
    Edit_DB_Time_Create_Date->SetDisplayLocale(LanguageQLocale());
    if (FAdapters)
      FAdapters->UpdateCaptions();
  };
  TranslateForm(this);

  // Each adapter ties a hidden group check box to its editor, and to a second control where the
  // two form one value. The boxes matter only for a group, where ControlsToGroup reads them to
  // mark the values to be written.
  FAdapters = std::make_unique<TBaseComboAdapters>();
  FAdapters->AddAdapter(Check_FileName, Edit_Filename);
  FAdapters->AddAdapter(Check_Group_Title, Edit_Title, Button_FillTitle);
  FAdapters->AddAdapter(Check_Group_CD, Edit_CD);
  FAdapters->AddAdapter(Check_Group_TextFileName, Edit_TextFileName);
  FAdapters->AddAdapter(Check_Group_Track, Edit_Track);
  FAdapters->AddAdapter(Check_Group_Time, Edit_Time);
  FAdapters->AddAdapter(Check_Group_Year, Edit_Year);
  FAdapters->AddAdapter(Check_Group_Song, Edit_Song);
  FAdapters->AddAdapter(Check_Group_FixedDuration, Check_FixedDuration);
  FAdapters->AddAdapter(Check_Group_Fade, Check_Fade);
  FAdapters->AddAdapter(Check_Group_TrimStart, Edit_TrimStart);
  FAdapters->AddAdapter(Check_Group_TrimEnd, Edit_TrimEnd);
  FAdapters->AddAdapter(Check_Group_Intro, Edit_Intro);
  FAdapters->AddAdapter(Check_Group_Outro, Edit_Outro);
  FAdapters->AddAdapter(Check_Group_DBTimeCreate, Edit_DB_Time_Create_Date, Edit_DB_Time_Create_Time);
  // The window made for a fade preset has no reference rows. Painting is held back while the rows
  // are added, so that the panel does not flicker through eleven changes.
  if (ForFile) {
    GridPanel_Info_Tables->setUpdatesEnabled(false);
    for (const TBaseTableType table : kReferenceTables)
      FAdapters->AddAdapter(GridPanel_Info_Tables, table);
    GridPanel_Info_Tables->setUpdatesEnabled(true);
  }
  // The track editor follows the CD label as well as its group box.
  QObject::connect(Check_Group_Track, &QCheckBox::toggled, this, [this] { Edit_CDChange(); });

  Edit_TextFileName->SetFilter(TExtension::GetFilter(extText));
  UpdateFades();
  PageControl->setCurrentWidget(Sheet_Info);
}

TFormBaseFile::~TFormBaseFile() {
  // The filter sits on the application, which outlives this window. The adapters go now, while the
  // controls they are bound to still exist; the child widgets are destroyed only later, by the
  // base class.
  qApp->removeEventFilter(this);
  FAdapters.reset();
}

// The controls are made without captions: every caption and hint comes from the language files
// when the window is translated.

void TFormBaseFile::BuildControls() {
  resize(651, 659);
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  // The label stands above the tabs, so the notice about an absent file is seen on every page.
  root->addWidget(BuildFileMissingLabel());
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setIconSize(QSize(20, 20));
  root->addWidget(PageControl, 1);
  BuildInfoPage();
  BuildTagPage();
  BuildFadePage();
  BuildButtons();
  // The editors are named here by object name, so this has to come after the pages are built, and
  // a renamed editor must be renamed in this list as well.
  LimitToColumns(this, {{QStringLiteral("Edit_CD"), QStringLiteral("File_CD")},
                        {QStringLiteral("Edit_Title"), QStringLiteral("File_Title")},
                        {QStringLiteral("Edit_Song"), QStringLiteral("File_Song")},
                        {QStringLiteral("Edit_TextFileName"), QStringLiteral("Text_File")},
                        {QStringLiteral("Edit_FadeName"), QStringLiteral("Fade_Name")}});
  root->addWidget(Panel_Buttons);
  // The signals are connected last, so that nothing done while building the controls calls a
  // handler that expects all of them to exist.
  ConnectControls();
}

QWidget *TFormBaseFile::BuildFileMissingLabel() {
  Label_FileNotExist = new TJXHeadLabel(this);
  Label_FileNotExist->setObjectName(QStringLiteral("Label_FileNotExist"));
  Label_FileNotExist->SetAutoBounds(false);
  Label_FileNotExist->setFixedHeight(26);
  QFont bold = Label_FileNotExist->font();
  bold.setBold(true);
  Label_FileNotExist->setFont(bold);
  QPalette palette = Label_FileNotExist->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  Label_FileNotExist->setPalette(palette);
  Label_FileNotExist->Gradient().SetStartColor(QColor(0xF0, 0x60, 0x60));
  Label_FileNotExist->Gradient().SetEndColor(QColor(0xFF, 0xC0, 0xC0));
  Label_FileNotExist->hide();
  return Label_FileNotExist;
}

namespace {

/// Rows of a grid: a caption, a hidden group check box, an editor. Captions come from the
/// language files.
class TRowGrid {
public:
  // An editor height of 0 leaves each editor at its own height; the row height is a minimum, so a
  // taller editor still gets its room.
  TRowGrid(QWidget *APanel, QGridLayout *AGrid, int AEditorHeight, int ARowHeight)
      : FPanel(APanel), FGrid(AGrid), FEditorHeight(AEditorHeight), FRowHeight(ARowHeight) {}

  /// A row; no caption when ALabelName is null, no group box when ACheck is.
  void Add(const char *ALabelName, QCheckBox *ACheck, QWidget *AEditor) {
    if (ALabelName) {
      auto *label = new QLabel(FPanel);
      label->setObjectName(QString::fromLatin1(ALabelName));
      FGrid->addWidget(label, FRow, 0);
    }
    // The box starts hidden, so a single file shows no group boxes; its column keeps a minimum
    // width, and the editors line up in both modes.
    if (ACheck) {
      ACheck->setParent(FPanel);
      ACheck->hide();
      FGrid->addWidget(ACheck, FRow, 1);
    }
    AEditor->setParent(FPanel);
    if (FEditorHeight > 0)
      AEditor->setFixedHeight(FEditorHeight);
    // Caption, box and editor always go to columns 0, 1 and 2. The row number moves on even when a
    // row has no caption, as with the fixed duration, so the order of the Add calls is the order
    // on screen.
    FGrid->addWidget(AEditor, FRow, 2);
    FGrid->setRowMinimumHeight(FRow, FRowHeight);
    ++FRow;
  }

private:
  QWidget *FPanel;
  QGridLayout *FGrid;
  int FEditorHeight, FRowHeight;
  int FRow = 0;
};

QCheckBox *namedCheck(QWidget *AParent, const char *AName) {
  auto *box = new QCheckBox(AParent);
  box->setObjectName(QString::fromLatin1(AName));
  return box;
}

QLineEdit *namedEdit(QWidget *AParent, const char *AName) {
  auto *line = new QLineEdit(AParent);
  line->setObjectName(QString::fromLatin1(AName));
  return line;
}

QPushButton *namedButton(QWidget *AParent, const char *AName) {
  auto *button = new QPushButton(AParent);
  button->setObjectName(QString::fromLatin1(AName));
  // A push button in a dialog is by default one that Enter can press; these buttons run commands
  // on the file's tags, so that is turned off.
  button->setAutoDefault(false);
  return button;
}

TKZSpinEdit *numberEdit(QWidget *AParent, const char *AName, int AMax) {
  auto *edit = new TKZSpinEdit(AParent);
  edit->setObjectName(QString::fromLatin1(AName));
  edit->SetIncrement(1);
  edit->SetMinValue(0);
  edit->SetMaxValue(AMax);
  return edit;
}

TKZFullTimePicker *timeEdit(QWidget *AParent, const char *AName, const QString &AFormatHint) {
  auto *edit = new TKZFullTimePicker(AParent);
  edit->setObjectName(QString::fromLatin1(AName));
  edit->setToolTip(AFormatHint);
  return edit;
}

/// A grid of caption, group box and editor columns.
QGridLayout *captionGrid(QWidget *APanel) {
  auto *grid = new QGridLayout(APanel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setColumnMinimumWidth(0, 120);
  grid->setColumnMinimumWidth(1, 20);
  return grid;
}

}  // namespace

/// A page's rows that scroll when the screen is lower than they are: the window asks the rows'
/// whole height of it, at most HeightCap, so that the window never grows past the screen for them
/// (the information page's rows are higher than a small laptop's screen leaves a window).
class TFormBaseFile::TPageScroll final : public QScrollArea {
public:
  using QScrollArea::QScrollArea;

  /// The most height the window may give the rows now (pixels); the rest scrolls.
  void SetHeightCap(int ACap) {
    if (FHeightCap == ACap)
      return;
    FHeightCap = ACap;
    // The layout keeps the old size hint until it is told that it has changed.
    updateGeometry();
  }

  // Asks for the whole height of the rows up to the cap. Rows of 700 pixels under a cap of 500 ask
  // for 500 and add the width of the scroll bar; under a cap of 800 they ask for 700 and no bar.
  // Without the added width the bar would cover part of the rows, as the horizontal bar is
  // switched off.
  QSize minimumSizeHint() const override {
    const int frame = 2 * frameWidth();
    const QSize rows = widget() ? widget()->minimumSizeHint() : QSize(0, 0);
    const bool capped = rows.height() + frame > FHeightCap;
    // A capped page shows its scroll bar beside the rows, never one below them.
    const int bar = capped ? verticalScrollBar()->sizeHint().width() : 0;
    return {rows.width() + frame + bar, std::min(rows.height() + frame, FHeightCap)};
  }
  // The preferred size equals the minimum, so the window grants the page its rows in full instead
  // of settling for the usual small size of a scroll area.
  QSize sizeHint() const override { return minimumSizeHint(); }

private:
  int FHeightCap = QWIDGETSIZE_MAX;
};

void TFormBaseFile::BuildInfoPage() {
  Sheet_Info = new QWidget(PageControl);
  Sheet_Info->setObjectName(QStringLiteral("Sheet_Info"));
  Sheet_Info->setProperty("helpKeyword", QStringLiteral("Base.Form.File.Info"));
  auto *pageLayout = new QVBoxLayout(Sheet_Info);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  Scroll_Info = new TPageScroll(Sheet_Info);
  Scroll_Info->setObjectName(QStringLiteral("Scroll_Info"));
  Scroll_Info->setFrameShape(QFrame::NoFrame);
  // The rows follow the width of the page; without this they would keep their own size and leave a
  // gap in a wide window.
  Scroll_Info->setWidgetResizable(true);
  Scroll_Info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *rows = new QWidget(Scroll_Info);
  rows->setObjectName(QStringLiteral("Panel_Info_Rows"));
  auto *layout = new QVBoxLayout(rows);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildInfoFileRows());

  // The reference rows are added by the adapters.
  GridPanel_Info_Tables = new QWidget(Sheet_Info);
  GridPanel_Info_Tables->setObjectName(QStringLiteral("GridPanel_Info_Tables"));
  auto *tablesGrid = new QGridLayout(GridPanel_Info_Tables);
  tablesGrid->setContentsMargins(0, 4, 0, 0);
  tablesGrid->setSpacing(0);
  tablesGrid->setColumnMinimumWidth(0, 120);
  tablesGrid->setColumnMinimumWidth(1, 20);
  tablesGrid->setColumnStretch(2, 1);
  // These three columns are kept free beside the editor column and have the same width in every
  // row, so the rows line up whatever an adapter puts there.
  for (int c = 3; c < 6; ++c)
    tablesGrid->setColumnMinimumWidth(c, 30);
  layout->addWidget(GridPanel_Info_Tables);
  layout->addStretch(1);
  layout->addWidget(BuildInfoTagButtons());
  Scroll_Info->setWidget(rows);
  pageLayout->addWidget(Scroll_Info);
  PageControl->addTab(Sheet_Info, themeIcon("dialog-information", QStyle::SP_MessageBoxInformation), QString());
}

QWidget *TFormBaseFile::BuildInfoFileRows() {
  GridPanel_Info_File = new QWidget(Sheet_Info);
  GridPanel_Info_File->setObjectName(QStringLiteral("GridPanel_Info_File"));
  QGridLayout *grid = captionGrid(GridPanel_Info_File);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(1);
  grid->setColumnStretch(2, 1);
  // The editors of this page are 23 pixels high in rows of at least 25, so that fields, pickers
  // and boxes with buttons form even lines.
  TRowGrid rows(GridPanel_Info_File, grid, 23, 25);
  const QString timeHint = QStringLiteral("HH:MM:SS,MS");

  Edit_DBID = namedEdit(this, "Edit_DBID");
  Edit_DBID->setReadOnly(true);
  rows.Add("Label_DBID", nullptr, Edit_DBID);

  Edit_Filename = new TKZPathEdit(this);
  Edit_Filename->setObjectName(QStringLiteral("Edit_Filename"));
  Edit_Filename->SetButtonIcon(beiAudio);
  // Setting action to false refuses the edit's own handling of the chosen path.
  // Edit_FilenameAfterDialog then sets the text itself, once it knows that a file record is being
  // edited.
  Edit_Filename->OnAfterDialog = [this](QWidget &, QString &text, bool &action) {
    // The dialog's answer is taken here, read on a worker; the edit shows what the record holds.
    action = false;
    Edit_FilenameAfterDialog(text);
  };
  Check_FileName = namedCheck(this, "Check_FileName");
  rows.Add("Label_Filename", Check_FileName, Edit_Filename);

  Edit_TextFileName = new TKZPathEdit(this);
  Edit_TextFileName->setObjectName(QStringLiteral("Edit_TextFileName"));
  Edit_TextFileName->SetButtonIcon(beiText);
  Button_ViewText = toolButton(this, QStringLiteral("Button_ViewText"),
                               themeIcon("document-preview", QStyle::SP_FileDialogContentsView));
  Check_Group_TextFileName = namedCheck(this, "Check_Group_TextFileName");
  rows.Add("Label_TextFileName", Check_Group_TextFileName, hbox(this, {Edit_TextFileName, Button_ViewText}));

  Edit_CD = namedEdit(this, "Edit_CD");
  Check_Group_CD = namedCheck(this, "Check_Group_CD");
  rows.Add("Label_CD", Check_Group_CD, Edit_CD);

  Edit_Track = numberEdit(this, "Edit_Track", 9999999);
  Check_Group_Track = namedCheck(this, "Check_Group_Track");
  rows.Add("Label_Track", Check_Group_Track, hbox(this, {Edit_Track}, -1));
  Edit_Track->setFixedWidth(100);

  Edit_Year = numberEdit(this, "Edit_Year", 999999);
  Check_Group_Year = namedCheck(this, "Check_Group_Year");
  rows.Add("Label_Year", Check_Group_Year, hbox(this, {Edit_Year}, -1));
  Edit_Year->setFixedWidth(100);

  Edit_Time = timeEdit(this, "Edit_Time", timeHint);
  Button_GetTime =
      toolButton(this, QStringLiteral("Button_GetTime"), themeIcon("view-refresh", QStyle::SP_BrowserReload));
  Check_Group_Time = namedCheck(this, "Check_Group_Time");
  rows.Add("Label_Time", Check_Group_Time, hbox(this, {Edit_Time, Button_GetTime}, -1));
  Edit_Time->setFixedWidth(130);

  Check_FixedDuration = namedCheck(this, "Check_FixedDuration");
  Check_Group_FixedDuration = namedCheck(this, "Check_Group_FixedDuration");
  // This row has no caption label because the check box carries its own text. There are two boxes:
  // one holds the value, the hidden one tells whether a group gets it.
  rows.Add(nullptr, Check_Group_FixedDuration, Check_FixedDuration);

  Edit_Title = namedEdit(this, "Edit_Title");
  Button_FillTitle = toolButton(this, QStringLiteral("Button_FillTitle"), themeIcon("go-down", QStyle::SP_ArrowDown));
  Check_Group_Title = namedCheck(this, "Check_Group_Title");
  rows.Add("Label_Title", Check_Group_Title, hbox(this, {Edit_Title, Button_FillTitle}));

  Edit_Song = namedEdit(this, "Edit_Song");
  Check_Group_Song = namedCheck(this, "Check_Group_Song");
  rows.Add("Label_Song", Check_Group_Song, Edit_Song);

  Edit_DB_Time_Create_Date = new TCheckedDatePicker(this);
  Edit_DB_Time_Create_Date->setObjectName(QStringLiteral("Edit_DB_Time_Create_Date"));
  Edit_DB_Time_Create_Time = timeEdit(this, "Edit_DB_Time_Create_Time", QStringLiteral("HH:MM:SS"));
  Check_Group_DBTimeCreate = namedCheck(this, "Check_Group_DBTimeCreate");
  rows.Add("Label_DB_Time_Create", Check_Group_DBTimeCreate,
           hbox(this, {Edit_DB_Time_Create_Date, Edit_DB_Time_Create_Time}, -1));
  Edit_DB_Time_Create_Date->setFixedWidth(140);
  Edit_DB_Time_Create_Time->setFixedWidth(110);

  Edit_DB_Time_Change = namedEdit(this, "Edit_DB_Time_Change");
  // This field is only for showing. ControlsToFile does not read it, and ApplyRights passes over
  // it, so it stays read-only whatever the user's rights.
  Edit_DB_Time_Change->setReadOnly(true);
  rows.Add("Label_DB_Time_Change", nullptr, Edit_DB_Time_Change);
  return GridPanel_Info_File;
}

QWidget *TFormBaseFile::BuildInfoTagButtons() {
  Panel_Info_Tag = new QWidget(Sheet_Info);
  Panel_Info_Tag->setObjectName(QStringLiteral("Panel_Info_Tag"));
  Button_Info_LoadTag = toolButton(Panel_Info_Tag, QStringLiteral("Button_Info_LoadTag"),
                                   themeIcon("document-open", QStyle::SP_DialogOpenButton));
  Button_Info_SaveTag = toolButton(Panel_Info_Tag, QStringLiteral("Button_Info_SaveTag"),
                                   themeIcon("document-save", QStyle::SP_DialogSaveButton));
  Button_Info_ClearTag = toolButton(Panel_Info_Tag, QStringLiteral("Button_Info_ClearTag"),
                                    themeIcon("edit-delete", QStyle::SP_TrashIcon));
  auto *layout = new QHBoxLayout(Panel_Info_Tag);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Button_Info_LoadTag);
  layout->addWidget(Button_Info_SaveTag);
  layout->addWidget(Button_Info_ClearTag);
  layout->addStretch(1);
  return Panel_Info_Tag;
}

void TFormBaseFile::BuildTagPage() {
  Sheet_Tag = new QWidget(PageControl);
  Sheet_Tag->setObjectName(QStringLiteral("Sheet_Tag"));
  auto *layout = new QVBoxLayout(Sheet_Tag);
  layout->setContentsMargins(4, 4, 4, 4);
  PageControl_Tag = new QTabWidget(Sheet_Tag);
  PageControl_Tag->setObjectName(QStringLiteral("PageControl_Tag"));
  layout->addWidget(PageControl_Tag, 1);

  Panel_Tag = new QWidget(Sheet_Tag);
  Panel_Tag->setObjectName(QStringLiteral("Panel_Tag"));
  Button_Tag_Load = namedButton(Panel_Tag, "Button_Tag_Load");
  Button_Tag_Save = namedButton(Panel_Tag, "Button_Tag_Save");
  Button_Tag_Clear = namedButton(Panel_Tag, "Button_Tag_Clear");
  auto *buttons = new QHBoxLayout(Panel_Tag);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(Button_Tag_Load);
  buttons->addWidget(Button_Tag_Save);
  buttons->addWidget(Button_Tag_Clear);
  buttons->addStretch(1);
  layout->addWidget(Panel_Tag);
  layout->addWidget(BuildFileInfoGroup());
  // The tab has no text here; the translation supplies it. ApplyModeLayout hides the tab again
  // when there is no existing file to read tags from.
  PageControl->addTab(Sheet_Tag, themeIcon("text-x-generic", QStyle::SP_FileIcon), QString());
  PageControl->setProperty("helpKeyword", QStringLiteral("Base.Form.File.Tag"));
}

QWidget *TFormBaseFile::BuildFileInfoGroup() {
  Group_FileInfo_Common = new QGroupBox(Sheet_Tag);
  Group_FileInfo_Common->setObjectName(QStringLiteral("Group_FileInfo_Common"));
  auto *grid = new QGridLayout(Group_FileInfo_Common);
  // Each entry holds a reference to the window's own pointer, so the loop below both makes the
  // edit and stores it in its member. An entry left out would leave that member unset.
  struct Field {
    const char *label, *edit;
    QLineEdit *&target;
  };
  const Field fields[] = {{"Label_Info_Size", "Edit_Info_Size", Edit_Info_Size},
                          {"Label_Info_Duration", "Edit_Info_Duration", Edit_Info_Duration},
                          {"Label_Info_Channels", "Edit_Info_Channels", Edit_Info_Channels},
                          {"Label_Info_SampleRate", "Edit_Info_SampleRate", Edit_Info_SampleRate},
                          {"Label_Info_Bitrate", "Edit_Info_Bitrate", Edit_Info_Bitrate},
                          {"Label_Info_Created", "Edit_Info_Created", Edit_Info_Created},
                          {"Label_Info_Changed", "Edit_Info_Changed", Edit_Info_Changed}};
  int i = 0;
  for (const Field &f : fields) {
    auto *label = new QLabel(Group_FileInfo_Common);
    label->setObjectName(QString::fromLatin1(f.label));
    f.target = namedEdit(Group_FileInfo_Common, f.edit);
    f.target->setReadOnly(true);
    // Four rows, two columns of captions and values.
    grid->addWidget(label, i % 4, (i / 4) * 2);
    // The seven fields fill four rows and then start a second pair of columns: field 1 lands in
    // row 1, columns 0 and 1, and field 5 in row 1, columns 2 and 3.
    grid->addWidget(f.target, i % 4, (i / 4) * 2 + 1);
    ++i;
  }
  Button_ReadFileInfo = namedButton(Group_FileInfo_Common, "Button_ReadFileInfo");
  // The button takes the last place, row 3 in the second pair, which the seventh field leaves
  // free. An eighth field would collide with it.
  grid->addWidget(Button_ReadFileInfo, 3, 3);
  return Group_FileInfo_Common;
}

void TFormBaseFile::BuildFadePage() {
  Sheet_Fade = new QWidget(PageControl);
  Sheet_Fade->setObjectName(QStringLiteral("Sheet_Fade"));
  Sheet_Fade->setProperty("helpKeyword", QStringLiteral("Base.Form.File.Fade"));
  auto *layout = new QVBoxLayout(Sheet_Fade);
  layout->setContentsMargins(4, 4, 4, 4);

  GridPanel_Fade = new QWidget(Sheet_Fade);
  GridPanel_Fade->setObjectName(QStringLiteral("GridPanel_Fade"));
  auto *fadeGrid = new QGridLayout(GridPanel_Fade);
  fadeGrid->setContentsMargins(0, 0, 0, 0);
  fadeGrid->setColumnMinimumWidth(0, 120);
  fadeGrid->setColumnStretch(1, 1);
  Label_FadeType = new QLabel(GridPanel_Fade);
  Label_FadeType->setObjectName(QStringLiteral("Label_FadeType"));
  Combo_Fades = new TDataComboBox(GridPanel_Fade);
  Combo_Fades->setObjectName(QStringLiteral("Combo_Fades"));
  fadeGrid->addWidget(Label_FadeType, 0, 0);
  fadeGrid->addWidget(Combo_Fades, 0, 1);
  layout->addWidget(GridPanel_Fade);

  Panel_Fade = new QWidget(Sheet_Fade);
  Panel_Fade->setObjectName(QStringLiteral("Panel_Fade"));
  auto *panelFade = new QHBoxLayout(Panel_Fade);
  panelFade->setContentsMargins(0, 0, 0, 0);
  Check_Group_Fade = namedCheck(Panel_Fade, "Check_Group_Fade");
  // This group box is not placed by TRowGrid, which hides its boxes itself, so it has to be hidden
  // here.
  Check_Group_Fade->hide();
  Check_Fade = namedCheck(Panel_Fade, "Check_Fade");
  panelFade->addWidget(Check_Group_Fade);
  panelFade->addWidget(Check_Fade);
  panelFade->addStretch(1);
  layout->addWidget(Panel_Fade);
  layout->addWidget(BuildFadeTimeRows());

  FrameFade = new TFrameVisualFade(Sheet_Fade);
  FrameFade->setObjectName(QStringLiteral("FrameFade"));
  // The frame is set up once for this window: no choice of device, and no editing of the preset
  // list from inside it.
  FrameFade->SetShowDevice(false);
  FrameFade->SetAllowEditFades(false);
  layout->addWidget(FrameFade, 1);
  // For a group FrameFade is hidden, and this spacer then takes the free height, keeping the rows
  // together at the top. While the frame is visible, its stretch of 1 wins all of it.
  layout->addStretch(0);
  QIcon play;
  // Without the shared resources the tab simply gets an empty icon.
  if (TCommonResources *res = TCommonResources::Instance())
    play = QIcon(res->Images_Media_PlayStatus.Named(QStringLiteral("play_green")));
  PageControl->addTab(Sheet_Fade, play, QString());
}

QWidget *TFormBaseFile::BuildFadeTimeRows() {
  GridPanel_Fade_Group = new QWidget(Sheet_Fade);
  GridPanel_Fade_Group->setObjectName(QStringLiteral("GridPanel_Fade_Group"));
  QGridLayout *grid = captionGrid(GridPanel_Fade_Group);
  grid->setColumnStretch(3, 1);
  // Here the editors keep their own height, hence the 0.
  TRowGrid rows(GridPanel_Fade_Group, grid, 0, 26);
  // As with the file information fields, the references let one loop make both the group box and
  // the time editor of a row and store them in the window's members.
  struct Row {
    const char *label, *check, *edit;
    QCheckBox *&box;
    TKZFullTimePicker *&editor;
  };
  const Row list[] = {
      {"Label_TrimStart", "Check_Group_TrimStart", "Edit_TrimStart", Check_Group_TrimStart, Edit_TrimStart},
      {"Label_TrimEnd", "Check_Group_TrimEnd", "Edit_TrimEnd", Check_Group_TrimEnd, Edit_TrimEnd},
      {"Label_Intro", "Check_Group_Intro", "Edit_Intro", Check_Group_Intro, Edit_Intro},
      {"Label_Outro", "Check_Group_Outro", "Edit_Outro", Check_Group_Outro, Edit_Outro}};
  for (const Row &r : list) {
    r.box = namedCheck(GridPanel_Fade_Group, r.check);
    r.editor = timeEdit(GridPanel_Fade_Group, r.edit, QStringLiteral("HH:MM:SS,MS"));
    r.editor->setFixedWidth(130);
    rows.Add(r.label, r.box, r.editor);
  }
  return GridPanel_Fade_Group;
}

void TFormBaseFile::BuildButtons() {
  // The panel is made here, but BuildControls adds it to the layout after the pages, which keeps
  // it at the bottom of the window.
  const TOkCancelPanel panel = MakeOkCancelPanel(this, QString());
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  // Only Ctrl+Enter confirms: Enter belongs to the editors.
  for (QPushButton *b : {Button_Ok, Button_Cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumSize(100, 24);
  }
}

void TFormBaseFile::ConnectControls() {
  connect(Button_Ok, &QPushButton::clicked, this, &TFormBaseFile::Button_OkClick);
  connect(Button_Cancel, &QPushButton::clicked, this, &TFormBaseFile::Button_CancelClick);
  connect(Button_FillTitle, &QToolButton::clicked, this, &TFormBaseFile::Button_FillTitleClick);
  // These two handlers do their work unguarded, so the guard is put around them here. The tag
  // handlers call Guard themselves, after their own checks and questions, and are connected
  // directly.
  connect(Button_GetTime, &QToolButton::clicked, this, [this] { Guard([this] { Button_GetTimeClick(); }); });
  connect(Button_ViewText, &QToolButton::clicked, this, [this] { Guard([this] { Button_ViewTextClick(); }); });
  connect(Button_Info_LoadTag, &QToolButton::clicked, this, &TFormBaseFile::Button_Info_LoadTagClick);
  connect(Button_Info_SaveTag, &QToolButton::clicked, this, &TFormBaseFile::Button_Info_SaveTagClick);
  connect(Button_Info_ClearTag, &QToolButton::clicked, this, &TFormBaseFile::Button_Info_ClearTagClick);
  connect(Button_Tag_Load, &QPushButton::clicked, this, &TFormBaseFile::Button_Tag_LoadClick);
  connect(Button_Tag_Save, &QPushButton::clicked, this, &TFormBaseFile::Button_Tag_SaveClick);
  connect(Button_Tag_Clear, &QPushButton::clicked, this, &TFormBaseFile::Button_Tag_ClearClick);
  connect(Button_ReadFileInfo, &QPushButton::clicked, this, &TFormBaseFile::Button_ReadFileInfoClick);
  connect(Check_Fade, &QCheckBox::toggled, this, [this] { Check_FadeClick(); });
  connect(Edit_CD, &QLineEdit::textChanged, this, [this] { Edit_CDChange(); });
  connect(Edit_DB_Time_Create_Date, &TCheckedDatePicker::Changed, this, [this] { Edit_DB_Time_Create_DateChange(); });
}

// ---------------------------------------------------------------------------------------------
// Uses of the window

bool TFormBaseFile::Execute_Fade(QWidget *AOwner, TBaseFade &ABaseFade) {
  TFormBaseFile form(AOwner, false);
  // A copy: the preset changes only on OK.
  TBaseFade fade;
  fade.Assign(ABaseFade);
  fade.Fade.Assign(ABaseFade.Fade);
  // The preset must be set before SettingsLoad, because SettingsSection picks its section by the
  // mode. For the same reason it is taken back only after SettingsSave.
  form.FBaseFade = &fade;
  form.SettingsLoad(AOwner);
  form.FrameFade->UpdateAccuracy();
  form.FrameFade->SetCreateMode(true);
  form.setWindowTitle(LangText(QStringLiteral("FadeProp")));
  form.FadeToControls(fade);
  // Settings may have restored another page as the active one, but a preset is edited on the fade
  // page alone, and ApplyModeLayout is about to hide the information page.
  form.PageControl->setCurrentWidget(form.Sheet_Fade);
  form.ApplyModeLayout();
  const bool ok = ShowModalNormalized(&form) == QDialog::Accepted;
  if (ok) {
    // The controls are read into the copy first and the copy is then assigned to the caller's
    // preset. On Cancel neither step runs and the preset keeps its values.
    form.ControlsToFade(fade);
    ABaseFade.Assign(fade);
    ABaseFade.Fade.Assign(fade.Fade);
  }
  // Playback stops before the settings are written and before the local copy of the preset goes
  // out of scope.
  form.FinishUse();
  form.SettingsSave();
  form.FBaseFade = nullptr;
  return ok;
}

bool TFormBaseFile::Execute_File(QWidget *AOwner, TBaseFile *ABaseFile, TBaseFileGroup *ABaseFileGroup,
                                 bool StartPlay) {
  SettingsLoad(AOwner);
  FrameFade->UpdateAccuracy();
  FrameFade->SetCreateMode(false);
  FBaseFade = nullptr;
  FBaseFileGroup = ABaseFileGroup;
  // The window is reused for many files, so whatever an earlier use may have left is dropped
  // before the new record is chosen.
  FWorkFile.reset();
  FBaseFile = nullptr;
  if (ABaseFile && !ABaseFileGroup) {
    // The window edits a copy: commands read files and tags into it, Cancel must leave the
    // caller's record as it was.
    FWorkFile = std::make_unique<TBaseFile>();
    FWorkFile->Assign(*ABaseFile);
    FBaseFile = FWorkFile.get();
  }
  bool ok = false;
  try {
    // With neither a file nor a group there is nothing to edit, and the window does not open.
    // FBaseFile and FBaseFileGroup are both null on this path, so there is nothing to tidy up.
    if (!EditedFile())
      return false;
    // FCanEdit is settled once for each use and before ApplyModeLayout, whose last step reads it.
    UpdateRights();
    // The waveform goes into the work copy before FileToControls hands that copy's tag data to the
    // player. A group shows no waveform and skips this.
    if (!IsGroupMode())
      TBaseFileStore(MainBaseSession()).LoadWaveForm(*FBaseFile);
    // The lists are refreshed before the record is shown, so that its references and its preset
    // are looked for among current rows.
    UpdateData();
    // Every group box starts unticked: a box ticked for an earlier group would write this
    // group's first values into every file.
    FAdapters->UncheckAll();
    FileToControls(*EditedFile());
    // This has to follow FileToControls. Setting the track mark depends on the CD label being in
    // its field already, since Edit_CDChange unticks the track box while that field is empty.
    if (IsGroupMode())
      GroupMarksToControls();
    // Does nothing for a group. For a file it reads size, format and tags again from the disk and
    // ends by laying out the window.
    Guard([this] { UpdateFileInfo(true); });
    if (StartPlay) {
      FrameFade->StartPlay();
      PageControl->setCurrentWidget(Sheet_Fade);
    }
    ApplyModeLayout();
    // FileToControls has put the name of a file into the title, which would be misleading for a
    // group, so the title is set again.
    if (IsGroupMode())
      setWindowTitle(LangText(QStringLiteral("GroupFilesProp")));
    ok = ShowModalNormalized(this) == QDialog::Accepted;
    if (ok) {
      if (IsGroupMode()) {
        ControlsToGroup();
      } else {
        ControlsToFile(*FBaseFile);
        // This is the one place where the caller's record changes. It gets all that the work copy
        // gathered while the window was open, including what the commands read from the file, and
        // not just the text of the controls.
        ABaseFile->Assign(*FBaseFile);
      }
    }
  } catch (...) {
    // After an exception the window must be as ready for the next use as after a normal end, since
    // the same object serves again. Only the settings are not saved on this path.
    FinishUse();
    FBaseFile = nullptr;
    FBaseFileGroup = nullptr;
    FWorkFile.reset();
    throw;
  }
  // The frame and the tag pages let go of the record first; FWorkFile is released at the very end,
  // when nothing points into it any more.
  FinishUse();
  SettingsSave();
  FBaseFile = nullptr;
  FBaseFileGroup = nullptr;
  FWorkFile.reset();
  return ok;
}

void TFormBaseFile::FinishUse() {
  // Playback and a running analysis end with the use: nothing of it reaches the next one.
  FrameFade->Stop();
  FrameFade->ClearFrame();
  FTagPages.reset();
}

void TFormBaseFile::UpdateData() {
  FAdapters->UpdateData();
  UpdateFades();
}

// The presets bring their own fades up to date first, since both the frame and the group's combo
// box then take their entries from that data.
void TFormBaseFile::UpdateFades() {
  if (auto *presets = fadePresets())
    presets->UpdateCommonFades();
  FrameFade->UpdateFades();
  Combo_Fades->SetData(FadeEnvironment().Presets, {});
  Combo_Fades->UpdateData(-1);
}

// In group mode the common record stands for all files of the group, and every general path, such
// as loading the controls, works on it without asking for the mode.
TBaseFile *TFormBaseFile::EditedFile() const { return FBaseFileGroup ? &FBaseFileGroup->CommonFile : FBaseFile; }

// Remembers the last answer. With Recheck the disk is asked about the path now in the editor,
// which can differ from the record's; ApplyModeLayout reads the remembered answer, so a caller
// that changes the path must recheck before it.
bool TFormBaseFile::CheckFileExists(bool Recheck) {
  if (Recheck)
    FFileExists = QFileInfo(Edit_Filename->Text()).isFile();
  return FFileExists;
}

// An empty answer means that no record is being edited at the moment. Otherwise the text names
// what is open: the window's title for a group, the full file name for a single record.
QString TFormBaseFile::EditsHeld() const {
  if (!isVisible() || IsFadeMode() || !EditedFile())
    return {};
  return IsGroupMode() ? windowTitle() : FBaseFile->FullFileName();
}

// A preset is not a file, so the right to edit files is not asked for it. Without settings there
// are no rights to ask either, and editing is allowed.
bool TFormBaseFile::CanEditFile(bool AShowMessage) const {
  if (IsFadeMode())
    return true;
  const TSettings *settings = SettingsPtr();
  return !settings || settings->AllowAction(urEditFile, AShowMessage);
}

bool TFormBaseFile::MayAddTypedReferences() {
  // The save inserts such a name as a new row: the same right as the boxes' "+" buttons and the
  // reference tables page ask.
  if (!DataPtr())
    return true;
  TBaseFile typed;
  // The rows are read into a throwaway record, so the edited one is untouched if the user is sent
  // back. The first new name settles the matter: the right is the same for all tables, so once it
  // is granted the remaining rows need no look.
  for (auto it = FAdapters->Hash.cbegin(); it != FAdapters->Hash.cend(); ++it) {
    TBaseData &reference = referenceOf(typed, it.key());
    it.value()->ReadReference(reference);
    if (!IsNewReference(MainBaseSession(), reference))
      continue;
    if (BaseUserAllowed(urAddObject))
      return true;
    // The cursor goes to the row whose name cannot be added, so the user sees which one to change;
    // the caller then leaves the window open.
    it.value()->FCombo->setFocus();
    return false;
  }
  return true;
}

void TFormBaseFile::UpdateRights() {
  // The right is asked without a message, because opening the window only to look must not bring
  // up a refusal. The commands ask again with a message when they are used.
  FCanEdit = CanEditFile(false);
  for (QWidget *w : std::initializer_list<QWidget *>{Button_Info_LoadTag, Button_Info_SaveTag, Button_Info_ClearTag,
                                                     Button_Tag_Load, Button_Tag_Save, Button_Tag_Clear})
    w->setEnabled(FCanEdit);
  FrameFade->ToolBar_Tag->setEnabled(FCanEdit);
  const TSettings *settings = SettingsPtr();
  // The adapters get two separate rights, one for adding a row to a reference table and one for
  // changing a row. Both are granted when there are no settings.
  const auto may = [settings](TBaseUserRight right) { return !settings || settings->AllowAction(right, false); };
  for (TBaseComboAdapter *adapter : std::as_const(*FAdapters))
    adapter->SetRights(may(urAddObject), may(urEditObject));
}

namespace {

/// Marks a control this window disabled for the user's rights (and only such a one is enabled again).
const char *const kDisabledForRights = "talvenorDisabledForRights";

/// A part of a composite editor, which follows its editor.
bool insideEditor(const QWidget *w, const QWidget *panel) {
  // Climbs from the control to the panel. The line edit inside a path editor, for example, meets
  // its TKZButtonEdit on the way and counts as a part; the path editor itself meets only plain
  // boxes and is treated as a whole.
  for (const QWidget *p = w->parentWidget(); p && p != panel; p = p->parentWidget())
    if (qobject_cast<const TKZButtonEdit *>(p) || qobject_cast<const TKZTimePickerCustom *>(p) ||
        qobject_cast<const TCheckedDatePicker *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
        qobject_cast<const QComboBox *>(p))
      return true;
  return false;
}

}  // namespace

void TFormBaseFile::ApplyRights() {
  // A user without the right to edit files sees the file as it is: the fields read-only, the
  // other editors disabled; the player, the pages and the text viewer stay his (as the partition
  // tree shows its commands to a user without its rights).
  const bool readOnly = !FCanEdit;
  // These panels hold nothing that a reader without rights could use, so they are disabled whole.
  // The file panel is gone through control by control instead, because its texts should stay
  // selectable and the text viewer usable.
  for (QWidget *panel : {GridPanel_Info_Tables, Panel_Fade, GridPanel_Fade_Group})
    panel->setEnabled(FCanEdit);
  Button_Ok->setEnabled(FCanEdit);
  const QList<QWidget *> controls = GridPanel_Info_File->findChildren<QWidget *>();
  for (QWidget *w : controls) {
    // The parts of a composite editor are passed over, since setting them one by one could
    // contradict the state of the editor they belong to.
    if (w == Button_ViewText || insideEditor(w, GridPanel_Info_File))
      continue;
    if (auto *path = qobject_cast<TKZButtonEdit *>(w)) {
      path->SetReadOnly(readOnly);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !qobject_cast<TKZSpinEdit *>(w)) {
      // A spin edit is kept out of this branch although it may be a line edit too; it is disabled
      // below like the other value editors.
      if (edit != Edit_DBID && edit != Edit_DB_Time_Change)  // never typed into
        SetEditReadOnly(edit, readOnly);
    } else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<TKZSpinEdit *>(w) ||
               qobject_cast<TKZTimePickerCustom *>(w) || qobject_cast<TCheckedDatePicker *>(w)) {
      // A control that is already disabled for another reason gets no mark. The track editor of a
      // file without a CD label, for example, is not enabled here later just because the rights
      // come back.
      if (readOnly && w->isEnabled()) {
        w->setEnabled(false);
        w->setProperty(kDisabledForRights, true);
      } else if (!readOnly && w->property(kDisabledForRights).toBool()) {
        w->setEnabled(true);
        w->setProperty(kDisabledForRights, false);
      }
    }
  }
  if (FTagPages)
    FTagPages->SetReadOnly(readOnly);
  FrameFade->SetReadOnly(readOnly);  // the fade's values and trims are the file's; the player stays
  if (!readOnly)
    Edit_CDChange();  // the track row follows its CD label again
}

// Presets and files keep separate sizes, pages and player settings, since the two uses show very
// different parts of the same window.
QString TFormBaseFile::SettingsSection() const {
  return IsFadeMode() ? QStringLiteral("FormBaseFade") : QStringLiteral("FormBaseFile");
}

// Must run after the mode is settled, as the section name depends on it. Where no user settings
// file is present, the window keeps its built-in size.
void TFormBaseFile::SettingsLoad(QWidget *AOwner) {
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  const QString section = SettingsSection();
  FrameFade->SettingsLoad(section + QStringLiteral(".Fade"));
  settings->IniFile_User->StateRead(section, this, TStateOptions{soSize}, Panel_Buttons, AOwner);
  settings->IniFile_User->ActivePageRead(section, QStringLiteral("PageControl"), PageControl, 0);
}

void TFormBaseFile::SettingsSave() {
  TSettings *settings = SettingsPtr();
  if (!settings || !settings->IniFile_User)
    return;
  const QString section = SettingsSection();
  FrameFade->SettingsSave(section + QStringLiteral(".Fade"));
  settings->IniFile_User->StateWrite(section, this, TStateOptions{soSize}, Panel_Buttons);
  settings->IniFile_User->ActivePageWrite(section, QStringLiteral("PageControl"), PageControl);
}

// ---------------------------------------------------------------------------------------------
// Record and controls

void TFormBaseFile::FileToControls(TBaseFile &AFile) {
  // The path is shortened to 64 characters for the title; the full path stands in the file name
  // editor.
  setWindowTitle(LangText(QStringLiteral("FileProp")) + QStringLiteral(" - ") +
                 TFileUtil::CompactPath(AFile.Name.AsString(), 64));
  Edit_Filename->SetText(AFile.FullFileName());
  Edit_Title->setText(AFile.Title.AsString());
  Edit_CD->setText(AFile.CD.AsString());
  Edit_Track->setText(intText(AFile.Track));
  // Called by hand because setting the same CD text again sends no signal, and the state of the
  // track row would then be left over from the record shown before.
  Edit_CDChange();
  Edit_TextFileName->SetText(AFile.TextFile.AsString());
  Edit_Time->SetTimeMs(AFile.DurationMs.IsNull() ? 0 : AFile.DurationMs.AsInt64());
  Check_FixedDuration->setChecked(AFile.FixedDuration.AsBoolean());
  Edit_Song->setText(AFile.Song.AsString());
  Edit_Year->setText(intText(AFile.Year));
  Edit_DBID->setText(intText(AFile.DBID));
  if (AFile.DBTimeCreate.IsNull()) {
    Edit_DB_Time_Create_Date->SetEmpty(true);
    Edit_DB_Time_Create_Time->SetIsEmpty(true);
  } else {
    const QDateTime created = DateTimeToQDateTime(AFile.DBTimeCreate.AsDateTime());
    // The date goes first: its change signal sets the time editor to empty or not empty to match
    // the date, and the time set after that stays.
    Edit_DB_Time_Create_Date->SetDate(created.date());
    Edit_DB_Time_Create_Time->SetTimeMs(created.time().msecsSinceStartOfDay());
  }
  Edit_DB_Time_Change->setText(AFile.DBTimeChange.AsString());
  for (auto it = FAdapters->Hash.cbegin(); it != FAdapters->Hash.cend(); ++it)
    it.value()->ShowReference(referenceOf(AFile, it.key()));

  // The record's values are put into its fade first, and the duration is given to the frame before
  // the fade that is placed on it.
  AFile.ToFade();
  FrameFade->SetDuration(AFile.DurationMs.IsNull() ? 0 : AFile.DurationMs.AsInt64());
  FadeToControls(AFile.BaseFade);
  FrameFade->SetFileName(AFile.FullFileName());
  // The frame keeps a pointer into AFile, so AFile must outlive it or the frame must be given
  // other tag data in time, as Button_Info_LoadTagClick does.
  FrameFade->SetTagData(&AFile.TagData(), [this] { TagDataChanged(); });
  const bool group = IsGroupMode();
  // A group shows no waveform: its editor is hidden, and analysing the first file would be waste.
  if (!group)
    FrameFade->LoadWaveForm(true);

  // For a single file these four values are edited in the frame, so the separate editors are
  // filled for a group only. The time of the last change differs from file to file and is left
  // blank there.
  if (group) {
    Edit_Intro->SetTimeMs(AFile.IntroMs.IsNull() ? 0 : AFile.IntroMs.AsInteger());
    Edit_Outro->SetTimeMs(AFile.OutroMs.IsNull() ? 0 : AFile.OutroMs.AsInteger());
    Edit_TrimStart->SetTimeMs(AFile.TrimStartMs.IsNull() ? 0 : AFile.TrimStartMs.AsInteger());
    Edit_TrimEnd->SetTimeMs(AFile.TrimEndMs.IsNull() ? 0 : AFile.TrimEndMs.AsInteger());
    Edit_DB_Time_Change->clear();
  }
  Edit_DB_Time_Change->setEnabled(!group);
}

// The reverse of FileToControls, for the edited record as well as for the temporary ones of the
// tag commands. It reads the controls as they stand and checks nothing; Button_OkClick has to do
// that before.
void TFormBaseFile::ControlsToFile(TBaseFile &AFile) {
  const QString path = Edit_Filename->Text();
  AFile.Name = TFileUtil::GetFileName(path);
  AFile.Folder = TFileUtil::GetFolder(path);
  AFile.Title = Edit_Title->text();
  AFile.CD = Edit_CD->text();
  AFile.TextFile = Edit_TextFileName->Text();
  AFile.Song = Edit_Song->text();
  // The text is tested, not the number, because an empty field must give null while a typed 0 is a
  // value.
  if (Edit_Track->text().trimmed().isEmpty())
    AFile.Track.SetNull();
  else
    AFile.Track = Edit_Track->ValueInt();
  if (Edit_Year->text().trimmed().isEmpty())
    AFile.Year.SetNull();
  else
    AFile.Year = Edit_Year->ValueInt();
  AFile.DurationMs = static_cast<qint64>(Edit_Time->TimeMs());
  AFile.FixedDuration = Check_FixedDuration->isChecked();
  if (Edit_DB_Time_Create_Date->IsEmpty()) {
    AFile.DBTimeCreate.SetNull();
  } else {
    // QTime holds less than one day, so the remainder is taken: 90000000 ms, 25 hours, becomes
    // 3600000 ms, one o'clock of the same date.
    const QDateTime created(Edit_DB_Time_Create_Date->Date(),
                            QTime::fromMSecsSinceStartOfDay(int(Edit_DB_Time_Create_Time->TimeMs() % 86400000)));
    AFile.DBTimeCreate = QDateTimeToDateTime(created);
  }
  for (auto it = FAdapters->Hash.cbegin(); it != FAdapters->Hash.cend(); ++it)
    it.value()->ReadReference(referenceOf(AFile, it.key()));
  // Without an assigned fade the call has emptied BaseFade and returns false, and FromFade must
  // not carry that emptiness into the record's own values.
  if (ControlsToFade(AFile.BaseFade))
    AFile.FromFade();
  // For a group the typed times are written last, so they win over whatever FromFade has put into
  // these four fields.
  if (IsGroupMode()) {
    AFile.IntroMs = int(Edit_Intro->TimeMs());
    AFile.OutroMs = int(Edit_Outro->TimeMs());
    AFile.TrimStartMs = int(Edit_TrimStart->TimeMs());
    AFile.TrimEndMs = int(Edit_TrimEnd->TimeMs());
  }
}

void TFormBaseFile::ControlsToGroup() {
  TBaseFile &common = FBaseFileGroup->CommonFile;
  // All controls are read, ticked or not, so the common record also holds values that nobody
  // chose. Only the marks set below tell the wanted ones apart, and a new group field therefore
  // needs its own mark here and in GroupMarksToControls.
  ControlsToFile(common);
  // Check_FileName marks nothing: a group's names and folders are never written.
  common.CD.IsMarked = Check_Group_CD->isChecked();
  common.Track.IsMarked = Check_Group_Track->isChecked();
  common.TextFile.IsMarked = Check_Group_TextFileName->isChecked();
  common.DurationMs.IsMarked = Check_Group_Time->isChecked();
  common.FixedDuration.IsMarked = Check_Group_FixedDuration->isChecked();
  common.Title.IsMarked = Check_Group_Title->isChecked();
  common.Song.IsMarked = Check_Group_Song->isChecked();
  common.Year.IsMarked = Check_Group_Year->isChecked();
  common.IntroMs.IsMarked = Check_Group_Intro->isChecked();
  common.OutroMs.IsMarked = Check_Group_Outro->isChecked();
  common.TrimStartMs.IsMarked = Check_Group_TrimStart->isChecked();
  common.TrimEndMs.IsMarked = Check_Group_TrimEnd->isChecked();
  common.DBTimeCreate.IsMarked = Check_Group_DBTimeCreate->isChecked();
  for (auto it = FAdapters->Hash.cbegin(); it != FAdapters->Hash.cend(); ++it)
    referenceOf(common, it.key()).DBID.IsMarked = it.value()->FCheckBox->isChecked();
  // The fade, like the references above it, carries its mark on the row number, which stands for
  // the whole assignment.
  common.BaseFade.DBID.IsMarked = Check_Group_Fade->isChecked();
}

void TFormBaseFile::GroupMarksToControls() {
  // A group just gathered holds no marks; one opened again after its save was refused holds
  // the boxes the user ticked.
  TBaseFile &common = FBaseFileGroup->CommonFile;
  Check_Group_CD->setChecked(common.CD.IsMarked);
  // Ticking this box runs Edit_CDChange, which takes the tick away again when the CD field is
  // empty; the other boxes have no such condition.
  Check_Group_Track->setChecked(common.Track.IsMarked);
  Check_Group_TextFileName->setChecked(common.TextFile.IsMarked);
  Check_Group_Time->setChecked(common.DurationMs.IsMarked);
  Check_Group_FixedDuration->setChecked(common.FixedDuration.IsMarked);
  Check_Group_Title->setChecked(common.Title.IsMarked);
  Check_Group_Song->setChecked(common.Song.IsMarked);
  Check_Group_Year->setChecked(common.Year.IsMarked);
  Check_Group_Intro->setChecked(common.IntroMs.IsMarked);
  Check_Group_Outro->setChecked(common.OutroMs.IsMarked);
  Check_Group_TrimStart->setChecked(common.TrimStartMs.IsMarked);
  Check_Group_TrimEnd->setChecked(common.TrimEndMs.IsMarked);
  Check_Group_DBTimeCreate->setChecked(common.DBTimeCreate.IsMarked);
  for (auto it = FAdapters->Hash.cbegin(); it != FAdapters->Hash.cend(); ++it)
    it.value()->FCheckBox->setChecked(referenceOf(common, it.key()).DBID.IsMarked);
  Check_Group_Fade->setChecked(common.BaseFade.DBID.IsMarked);
}

// A row number means that a fade is assigned, and that alone decides the tick. ToFade has to come
// before SetFade, so that the frame gets the values held in the record's columns.
void TFormBaseFile::FadeToControls(TBaseFade &ABaseFade) {
  Check_Fade->setChecked(!ABaseFade.DBID.IsNull());
  // Called by hand, because the check box sends no signal when its state stays the same, and the
  // frame's mode might then belong to the record before.
  UpdateAssignFade();
  ABaseFade.ToFade();
  FrameFade->SetFade(ABaseFade.Fade);
}

bool TFormBaseFile::ControlsToFade(TBaseFade &ABaseFade) {
  // An unticked box means no fade at all: the assignment is emptied and false tells the caller to
  // leave the file's values alone. A preset has no such box to heed and always goes on.
  if (!IsFadeMode() && !Check_Fade->isChecked()) {
    ABaseFade.Clear();
    return false;
  }
  // Turns the name of a preset into its row number. Names are compared exactly and the first match
  // wins; an unknown name or an absent preset list gives null.
  const auto presetID = [](const QString &AName) {
    TInteger id;
    if (TBaseFadeList *presets = fadePresets())
      for (int i = 0; i < presets->Count(); ++i)
        if (presets->Items(i)->Name.AsString() == AName)
          return presets->Items(i)->DBID;
    return id;
  };
  if (IsGroupMode()) {
    // For a group only the choice of a preset counts, since its fade has no frame to draw in. With
    // nothing selected the name is empty.
    ABaseFade.Fade.Clear();
    const QString name = Combo_Fades->IsDataSelected() ? QString(Combo_Fades->SelectedDataID()) : QString();
    ABaseFade.Fade.SetID(name);
    const TInteger id = presetID(name);
    if (id.IsNull())
      ABaseFade.DBID.SetNull();
    else
      ABaseFade.DBID = id.AsInteger();
  } else {
    ABaseFade.Fade.Assign(FrameFade->GetFade(true));
    ABaseFade.Name = QString(ABaseFade.Fade.ID());
    // A personal fade belongs to the file and is not looked up among the presets, so its row
    // number stays as it was. A preset being edited keeps its number as well.
    if (IsFileMode() && !ABaseFade.Fade.IsPersonal) {
      const TInteger id = presetID(ABaseFade.Name.AsString());
      if (id.IsNull())
        ABaseFade.DBID.SetNull();
      else
        ABaseFade.DBID = id.AsInteger();
    }
  }
  ABaseFade.FromFade();
  return true;
}

// Refreshes the tag page from the work copy. ReloadFile reads the file again first; callers that
// have just changed the record in memory pass false, so that the disk does not overwrite it.
void TFormBaseFile::UpdateFileInfo(bool ReloadFile) {
  if (!IsFileMode())
    return;
  // An absent file is not read, and the fields below then show what the record already holds. The
  // check also renews the answer that ApplyModeLayout uses at the end.
  if (ReloadFile && CheckFileExists(true))
    FBaseFile->InfoFromFile(TBaseFileInfoTypes{bfiInfo, bfiTagRead, bfiReload});
  const TBaseFile &file = *FBaseFile;
  Edit_Info_Size->setText(file.FileSize.IsNull() ? QString() : BytesToText(file.FileSize.AsInt64()));
  Edit_Info_Duration->setText(
      file.RealDurationMs.IsNull() ? QString() : TTimeUtil::ToStrMSec(msToDateTime(file.RealDurationMs.AsInt64())));
  Edit_Info_Channels->setText(file.Channels.IsNull() ? QString() : file.GetChannelsStr());
  Edit_Info_SampleRate->setText(intText(file.SampleRate));
  Edit_Info_Bitrate->setText(file.Bitrate.IsNull() ? QString() : intText(file.Bitrate) + QStringLiteral(" Kbit/s"));
  Edit_Info_Created->setText(file.FileTimeCreate.AsString());
  Edit_Info_Changed->setText(file.FileTimeChange.AsString());
  // Rebuilt on every refresh: loading tags replaces the tag blocks the pages point to.
  FTagPages = std::make_unique<TTagPages>(FBaseFile->TagData(), PageControl_Tag);
  // Text typed into the tag pages and not yet saved is lost here, because the new pages are filled
  // from the record.
  FTagPages->CreatePageControl();
  FTagPages->ToEditors(FBaseFile->FullFileName());
  ApplyModeLayout();
}

// Derives everything visible from the mode and from the last file check, so it can be called again
// at any time and brings the same result. FileToControls, UpdateFileInfo and showEvent count on
// that.
void TFormBaseFile::ApplyModeLayout() {
  const bool fade = IsFadeMode(), group = IsGroupMode();
  const bool present = IsFileMode() && FFileExists;
  ShowPage(Sheet_Info, !fade);
  ShowPage(Sheet_Tag, present);
  Panel_Info_Tag->setVisible(present);
  Button_GetTime->setVisible(present);
  Label_FileNotExist->setVisible(IsFileMode() && !present);
  Panel_Fade->setVisible(!fade);
  // The combo of presets is for groups. A single file and a preset use the visual frame instead,
  // so exactly one of the two is visible.
  GridPanel_Fade->setVisible(group && !fade);
  FrameFade->setVisible(!group);
  GridPanel_Fade_Group->setVisible(group);
  FAdapters->SetGroupMode(group);
  Edit_CDChange();
  // The time of creation is given in whole seconds, while the other pickers follow the accuracy
  // the user has set.
  Edit_DB_Time_Create_Time->SetStyle(tpsHMS);
  for (TKZFullTimePicker *picker : {Edit_Time, Edit_Intro, Edit_Outro, Edit_TrimStart, Edit_TrimEnd})
    picker->SetAccuracy(TimeUtil.AccuracyEdit);
  UpdateAssignFade();
  // The rights come last, since the steps before, Edit_CDChange among them, may enable an editor
  // that a user without the right must not use.
  ApplyRights();
}

void TFormBaseFile::ShowPage(QWidget *APage, bool AVisible) {
  // Only a change is passed on: the bar forgets a change made while the window was hidden
  // (its layout stays as it was) once it is told the same state again.
  const int index = PageControl->indexOf(APage);
  if (PageControl->isTabVisible(index) != AVisible)
    PageControl->setTabVisible(index, AVisible);
}

// Bold type makes an assigned fade stand out. With no fade assigned the frame only plays; a preset
// is always open for editing, although its check box may be unticked.
void TFormBaseFile::UpdateAssignFade() {
  QFont font = Check_Fade->font();
  font.setBold(Check_Fade->isChecked());
  Check_Fade->setFont(font);
  FrameFade->SetPlayerMode(!Check_Fade->isChecked() && !IsFadeMode());
}

// The frame reports that it has changed the tags, and the page is read anew from the file so that
// both show the same.
void TFormBaseFile::TagDataChanged() {
  Guard([this] { UpdateFileInfo(true); });
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFormBaseFile::Guard(const std::function<void()> &ACommand) {
  // All commands that touch files go through here, so an exception is dealt with in one place and
  // can be told together with the path in question.
  GuardCommand(this, ACommand, {}, Edit_Filename->Text());
}

void TFormBaseFile::Button_OkClick() {
  // A preset is accepted without further checks. For a file or a group the right to edit comes
  // first, then the right to add new names; a refusal leaves the window open with all its
  // contents.
  if (!IsFadeMode()) {
    if (!CanEditFile(true) || !MayAddTypedReferences())
      return;
    if (IsFileMode()) {
      // A record must point at a file: an empty or relative name, or a folder, points nowhere.
      const QString path = Edit_Filename->Text().trimmed();
      // "song.mp3" is refused because it is relative, and so are "/music/" and any existing
      // folder. A full path to a file that does not exist passes: a record may point at a file
      // that is absent just now.
      const QFileInfo info(path);
      if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.endsWith(QLatin1Char('/')) || info.isDir()) {
        // The message names the field by its translated caption, taken from the label itself.
        auto *label = GridPanel_Info_File->findChild<QLabel *>(QStringLiteral("Label_Filename"));
        TMessageBox::Warning(this,
                             LangFormat(QStringLiteral("FileProp.BadFileName"), label ? label->text() : QString()));
        PageControl->setCurrentWidget(Sheet_Info);
        Edit_Filename->Edit()->setFocus();
        return;
      }
    }
  }
  accept();
}

void TFormBaseFile::Button_CancelClick() { reject(); }

// Artist "Trio" and song "Rain" give "Trio - Rain"; without an artist the title is the song alone,
// with no dash in front. The old title is replaced without a question.
void TFormBaseFile::Button_FillTitleClick() {
  const TBaseComboAdapter *artist = FAdapters->Hash.value(tblArtist);
  const QString artistText = artist ? artist->FCombo->currentText() : QString();
  Edit_Title->setText(artistText + (artistText.trimmed().isEmpty() ? QString() : QStringLiteral(" - ")) +
                      Edit_Song->text());
}

void TFormBaseFile::Button_GetTimeClick() {
  if (!CheckFileExists(true))
    return;
  // The length is measured from the file itself and only shown in the editor; it reaches the
  // record on OK.
  Edit_Time->SetTimeMs(TTimeUtil::ToMSecInt(TMedia::DurationFromFile(Edit_Filename->Text())));
}

void TFormBaseFile::Button_ViewTextClick() {
  const QString name = Edit_TextFileName->Text();
  if (name.isEmpty() || !QFileInfo(name).isFile())
    return;
  TTextViewForm::ExecuteFile(this, name, {}, {}, false, false);
}

// Fills the controls from the file's tag by way of a temporary record that starts with what the
// controls hold now, so values the tag lacks keep what the user typed. The edited record itself
// gets them on OK.
void TFormBaseFile::Button_Info_LoadTagClick() {
  if (!IsFileMode() || !CheckFileExists(true) || !CanEditFile(true))
    return;
  Guard([this] {
    TBaseFile temp;
    // The fade assignment is the record's: the temporary record would show it unassigned.
    temp.BaseFade.DBID = FBaseFile->BaseFade.DBID;
    ControlsToFile(temp);
    temp.InfoFromFile(TBaseFileInfoTypes{bfiTag, bfiReload});
    FileToControls(temp);
    // FileToControls has pointed the frame at the tag data of the temporary record, which ends
    // with this block. The pointer must go back to the work copy before that.
    FrameFade->SetTagData(&FBaseFile->TagData(), [this] { TagDataChanged(); });
  });
}

// Writes the values now in the controls into the file's tag at once, including ones the user has
// not confirmed with OK. Cancel does not undo this, since it only drops the copy of the record.
void TFormBaseFile::Button_Info_SaveTagClick() {
  if (!IsFileMode() || !CheckFileExists(true) || !CanEditFile(true))
    return;
  Guard([this] {
    TBaseFile temp;
    ControlsToFile(temp);
    if (!temp.SaveTag())
      throw Exception(LangText(QStringLiteral("FileProp.TagNotSaved")));
    // The tag page is read back from the file, so it shows what was really written.
    UpdateFileInfo(true);
  });
}

void TFormBaseFile::Button_Info_ClearTagClick() {
  if (!IsFileMode() || !CheckFileExists(true) || !CanEditFile(true))
    return;
  if (!TMessageBox::YesNo(this, LangText(QStringLiteral("FileProp.ClearTagInfo")), mbiWarning))
    return;
  Guard([this] {
    TBaseFile temp;
    // The temporary record gets only the path, so what is saved does not come from the controls;
    // they and the edited record's fields keep their values.
    temp.SetFullFileName(Edit_Filename->Text());
    temp.ClearData(false, true, false);
    if (!temp.SaveTag())
      throw Exception(LangText(QStringLiteral("FileProp.TagNotSaved")));
    UpdateFileInfo(true);
  });
}

void TFormBaseFile::Button_Tag_LoadClick() {
  if (!IsFileMode() || !CheckFileExists(true) || !CanEditFile(true))
    return;
  Guard([this] {
    FBaseFile->TagData().LoadFromFile(Edit_Filename->Text(), true);
    // False matters here: the tags have just been loaded into the record, and a reload would only
    // read the file a second time.
    UpdateFileInfo(false);
  });
}

void TFormBaseFile::Button_Tag_SaveClick() {
  if (!IsFileMode() || !CheckFileExists(true) || !CanEditFile(true))
    return;
  Guard([this] {
    // The typed text lives in the page editors until this call moves it into the tag data; without
    // it the file would get the old values.
    if (FTagPages)
      FTagPages->FromEditors();
    FBaseFile->TagData().SaveToFile(Edit_Filename->Text(), false);
    UpdateFileInfo(true);
  });
}

void TFormBaseFile::Button_Tag_ClearClick() {
  if (!IsFileMode() || !CheckFileExists(true) || !CanEditFile(true))
    return;
  // The question comes after the checks, so the user is not asked about something that would then
  // be refused.
  if (!TMessageBox::YesNo(this, LangText(QStringLiteral("FileProp.ClearTag")), mbiWarning))
    return;
  Guard([this] {
    FBaseFile->TagData().RemoveFromFile(Edit_Filename->Text(), false);
    UpdateFileInfo(true);
  });
}

void TFormBaseFile::Button_ReadFileInfoClick() {
  Guard([this] { UpdateFileInfo(true); });
}

// Takes a newly chosen file for the record being edited. All of it happens in the work copy, so
// Cancel brings the old file back.
void TFormBaseFile::Edit_FilenameAfterDialog(const QString &APath) {
  if (!IsFileMode())
    return;
  Edit_Filename->SetText(APath);
  Guard([this, &APath] {
    // A new file for the same row: the row's identity and partition stay, so the save updates it
    // where it is instead of archiving it.
    const TInteger dbid = FBaseFile->DBID;
    TBasePartition partition;
    partition.Assign(FBaseFile->Partition);
    // The old file's title, times and references must not remain beside the new name, so
    // everything is emptied and only the row number and the partition, saved above, are put back.
    FBaseFile->Clear();
    FBaseFile->DBID = dbid;
    FBaseFile->Partition.Assign(partition);
    FBaseFile->Folder = TFileUtil::GetFolder(APath);
    FBaseFile->Name = TFileUtil::GetFileName(APath);
    // Reading may analyse the whole file (waveform, trims): on a worker, with the progress window.
    const std::shared_ptr<IProcessDisplay> display =
        CreateProcessDisplay(LangText(QStringLiteral("FileProp.Reading")), false);
    display->ProcessName(TFileUtil::CompactPath(APath, 64));
    display->ProcessStart();
    TBaseFileInfoTypes infos = DefaultFileInfoTypes();
    // The usual set of information is asked for, plus a forced reload, because values kept from an
    // earlier reading belong to the file before.
    infos.include(bfiReload);
    TBaseTagPass::ReadFile(MainBaseSession(), *FBaseFile, infos, display);
    TTagData &tags = FBaseFile->TagData();
    // Only when the new file's tag brings a fade of its own are its four marks taken over as the
    // record's intro, outro and trims; otherwise these fields keep what the reading gave.
    if (tags.HasFade) {
      const auto mark = [&tags](TWaveMarkType type) { return int(tags.Fade().ExtraMarks.GetValue(type)); };
      FBaseFile->IntroMs = mark(wmIntro);
      FBaseFile->OutroMs = mark(wmOutro);
      FBaseFile->TrimStartMs = mark(wmTrimStart);
      FBaseFile->TrimEndMs = mark(wmTrimEnd);
      FadeToControls(FBaseFile->BaseFade);
    }
  });
  // Stands outside the guard, so the controls show the record as it is now even when the reading
  // broke off halfway.
  FileToControls(*FBaseFile);
  Guard([this] { UpdateFileInfo(true); });
  ApplyModeLayout();
}

void TFormBaseFile::Check_FadeClick() { UpdateAssignFade(); }

void TFormBaseFile::Edit_CDChange() {
  // The CD label only makes the track row usable; whether the track is written for a group stays
  // the user's choice of its box.
  const bool hasCD = !Edit_CD->text().isEmpty();
  // Unticking calls this method again through the toggled signal. That inner call finds the box
  // unticked and goes no deeper.
  if (!hasCD && Check_Group_Track->isChecked())
    Check_Group_Track->setChecked(false);
  Check_Group_Track->setEnabled(hasCD);
  const TBaseComboAdapter *track = nullptr;
  if (FAdapters)
    for (const TBaseComboAdapter *adapter : std::as_const(*FAdapters))
      if (adapter->FCheckBox == Check_Group_Track)
        track = adapter;
  // For a single file the CD label is enough to enable the track. For a group the box must be
  // ticked as well: with a label and no tick the field stays disabled, as for the other group
  // rows.
  const bool gated = track && track->GroupMode() && !Check_Group_Track->isChecked();
  Edit_Track->setEnabled(hasCD && !gated);
}

// A time without a date means nothing, so the time follows the date's check box in both
// directions.
void TFormBaseFile::Edit_DB_Time_Create_DateChange() {
  Edit_DB_Time_Create_Time->SetIsEmpty(Edit_DB_Time_Create_Date->IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Events

void TFormBaseFile::FitToScreen() {
  // What the window needs besides a page (its tab bar, buttons, frame) comes off the work area;
  // the page's rows get the rest at most. Measured on the shown window; before, a fair guess.
  QScreen *shownOn = QGuiApplication::screenAt(frameGeometry().center());
  const QRect work = WorkAreaOf(shownOn ? shownOn : screen());
  const QWidget *page = PageControl->currentWidget();
  // While the window is hidden the heights are not yet real, so scaled values of 110 for the
  // window's own parts and 30 for its frame are used.
  const int chrome = isVisible() && page && page->height() > 0 ? height() - page->height() : ScaleByPPI(this, 110);
  const int decoration = isVisible() ? frameGeometry().height() - height() : ScaleByPPI(this, 30);
  const int gaps = 2 * ScaleByPPI(this, 10);
  // On a work area 728 pixels high, with gaps of 20, a frame of 30 and 110 for the rest, the rows
  // get at most 568. The lower limit of 120 keeps the page usable where the sum would leave next
  // to nothing.
  Scroll_Info->SetHeightCap(std::max(ScaleByPPI(this, 120), work.height() - gaps - decoration - chrome));
}

void TFormBaseFile::resizeEvent(QResizeEvent *AEvent) {
  QDialog::resizeEvent(AEvent);
  // A page that asks more room (another page clicked) grows the window downwards: it stays
  // wholly on its screen, OK and Cancel with it.
  QScreen *shownOn = QGuiApplication::screenAt(frameGeometry().center());
  if (isVisible() && !WorkAreaOf(shownOn ? shownOn : screen()).contains(frameGeometry()))
    EnsureFormOnScreen(this);
}

void TFormBaseFile::showEvent(QShowEvent *AEvent) {
  // The cap comes first, so that the layout of the shown window already reckons with it.
  FitToScreen();
  QDialog::showEvent(AEvent);
  ApplyModeLayout();
  // A tab hidden while the window was hidden keeps its place in the bar (an empty gap) until the
  // bar lays out again: shown and hidden once more now that it is visible.
  QTabBar *bar = PageControl->tabBar();
  // Only hidden tabs are touched. ShowPage would not do here, as it passes nothing on when the
  // state is already the wanted one.
  for (int i = 0; i < bar->count(); ++i)
    if (!bar->isTabVisible(i)) {
      bar->setTabVisible(i, true);
      bar->setTabVisible(i, false);
    }
  FAdapters->ClearComboSelections();
  // Key preview: the window sees the keys before its editors.
  qApp->installEventFilter(this);
}

// The filter is taken off when the window closes, when it hides and when it is destroyed, so it
// does not see the whole program's events longer than needed. Removing it twice does no harm, and
// showEvent puts it back.
void TFormBaseFile::closeEvent(QCloseEvent *AEvent) {
  qApp->removeEventFilter(this);
  QDialog::closeEvent(AEvent);
}

void TFormBaseFile::keyPressEvent(QKeyEvent *AEvent) {
  const int key = AEvent->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The Enter of the number pad carries its own modifier, which is masked out, so Ctrl with
    // either Enter confirms; Ctrl+Shift+Enter does not. A click on a disabled button does nothing,
    // so a user without the right cannot confirm this way either.
    if ((AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
      Button_Ok->click();
    return;  // plain Enter belongs to the editors
  }
  if (key == Qt::Key_Escape) {
    // Escape takes the same way as the button, so both keep one behaviour.
    Button_Cancel->click();
    return;
  }
  if (key == Qt::Key_F5) {
    FrameFade->ToolButton_Reload->click();
    return;
  }
  QDialog::keyPressEvent(AEvent);
}

bool TFormBaseFile::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AEvent->type() == QEvent::KeyPress && isVisible()) {
    auto *widget = qobject_cast<QWidget *>(AWatched);
    // The filter sees the keys of the whole program. Only widgets inside this window count: an
    // open drop-down list is a window of its own and keeps its keys, and the dialog itself is left
    // out because it gets the key in the normal way.
    if (widget && widget != this && widget->window() == this) {
      auto *key = static_cast<QKeyEvent *>(AEvent);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if ((enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) || key->key() == Qt::Key_F5) {
        // The two shortcuts are handled here and stopped, so an editor that has its own use for
        // Enter or F5 does not receive them.
        keyPressEvent(key);
        return true;
      }
    }
  }
  if (AEvent->type() == QEvent::Hide && AWatched == this)
    qApp->removeEventFilter(this);
  return QDialog::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------------------------

namespace {

/// The file list's window: one per file list, with reference rows, built when first asked for.
class TFileListEditor : public IBaseFileEditor {
public:
  bool Execute_File(QWidget *AOwner, TBaseFile *ABaseFile, TBaseFileGroup *ABaseFileGroup, bool StartPlay) override {
    // The form is costly to build, so it is made at the first call and kept for later ones. It has
    // no parent; the owner is given with each use, and the form is deleted together with this
    // editor.
    if (!FForm)
      FForm = std::make_unique<TFormBaseFile>(nullptr, true);
    return FForm->Execute_File(AOwner, ABaseFile, ABaseFileGroup, StartPlay);
  }

private:
  std::unique_ptr<TFormBaseFile> FForm;
};

}  // namespace

// Must be called before a preset or a file is to be edited. It registers the window with the base
// editors and the file list, which know it only through these functions and need no dependency on
// its class.
void InstallFileProperties() {
  BaseEditors::SetFadeEditor(
      [](QWidget *AOwner, TBaseFade &AFade) { return TFormBaseFile::Execute_Fade(AOwner, AFade); });
  // The factory gives a new editor on each call, so windows of different file lists share neither
  // their form nor the record being edited.
  TFrameBaseFileView::SetFileEditorFactory([] { return std::make_unique<TFileListEditor>(); });
}
