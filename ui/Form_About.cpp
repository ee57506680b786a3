/*
 * Shows the program's details in a modal box, builds the help submenu of the main window and shows
 * the what's-new text. One box is shared: AboutForm makes it on first use, Initialize hands it the
 * menu, and EnableUpdates unlocks the update items and the update checks. Execute restores the
 * saved size, fills the labels and the grid on the first showing, and fits the size to the rows on
 * each showing. The gathered lines stay in FSysInfo, from which the copy button takes its text.
 * TWhatisNew is a separate window, made afresh by its own Execute.
 */
#include "ui/Form_About.h"

#include "ui/WebUpdate.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Process_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int kRowHeight = 18;

// The main window is found by its object name among the top-level widgets, so this code needs no
// knowledge of its class. The result is null while no such window exists, and changing that name
// elsewhere breaks the centring here.
QWidget *mainForm() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Talvenor"))
      return w;
  return nullptr;
}

// Valid indexes are 0 to 5. Anything else, such as the -1 of the what's-new item, gives an empty
// icon, and the item then shows its text alone.
QIcon menuIcon(int index) {
  static const QStyle::StandardPixmap pixmaps[] = {
      QStyle::SP_DirHomeIcon, QStyle::SP_DialogHelpButton, QStyle::SP_FileDialogContentsView,
      QStyle::SP_FileIcon,    QStyle::SP_BrowserReload,    QStyle::SP_MessageBoxInformation};
  if (index < 0 || index >= int(std::size(pixmaps)))
    return {};
  return QApplication::style()->standardIcon(pixmaps[index]);
}

}  // namespace

// AOwner may be a plain QObject such as the application, which cannot be a widget's parent, so the
// dialog is built without one.
TAboutForm::TAboutForm(QObject *AOwner) : QDialog(nullptr) {
  if (AOwner)
    connect(AOwner, &QObject::destroyed, this, &QObject::deleteLater);
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("О программе"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setProperty("helpKeyword", QStringLiteral("Common.About"));
  resize(423, 268);

  Language = new TLanguage(this);
  Language->setObjectName(QStringLiteral("Language"));
  Language->Section = QStringLiteral("Common.About");
  // The menu's texts are copied into its actions when they are made, so loading another language
  // has to build the menu again.
  Language->OnAfterLoadLanguage = [this](TLanguage *) { BuildAboutMenu(); };

  auto *layout = new QVBoxLayout(this);
  Group_Version = new QGroupBox(this);
  Group_Version->setObjectName(QStringLiteral("Group_Version"));
  auto *version = new QHBoxLayout(Group_Version);
  Image = new QLabel(Group_Version);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setFixedSize(48, 48);
  version->addWidget(Image, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  Label_Software = new QLabel(Group_Version);
  Label_Software->setObjectName(QStringLiteral("Label_Software"));
  QFont bold = Label_Software->font();
  bold.setBold(true);
  Label_Software->setFont(bold);
  Label_Version = new QLabel(Group_Version);
  Label_Version->setObjectName(QStringLiteral("Label_Version"));
  Label_Copyright = new QLabel(Group_Version);
  Label_Copyright->setObjectName(QStringLiteral("Label_Copyright"));
  // Plain text keeps Qt from reading a value that holds angle brackets as rich text.
  for (QLabel *l : {Label_Software, Label_Version, Label_Copyright}) {
    l->setTextFormat(Qt::PlainText);
    texts->addWidget(l);
  }
  version->addLayout(texts, 1);
  layout->addWidget(Group_Version);

  Group_Information = new QGroupBox(QStringLiteral("Информация"), this);
  Group_Information->setObjectName(QStringLiteral("Group_Information"));
  auto *info = new QVBoxLayout(Group_Information);
  GridPanel_Info = new QWidget(Group_Information);
  GridPanel_Info->setObjectName(QStringLiteral("GridPanel_Info"));
  FGrid = new QGridLayout(GridPanel_Info);
  FGrid->setContentsMargins(0, 0, 0, 0);
  FGrid->setSpacing(0);
  FGrid->setColumnMinimumWidth(0, 120);
  FGrid->setColumnStretch(1, 1);
  info->addWidget(GridPanel_Info);
  info->addStretch();
  layout->addWidget(Group_Information, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  Button_Copy = new QPushButton(QStringLiteral("Копия в буфер"), this);
  Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
  Button_Copy->setFixedWidth(150);
  Button_Ok = new QPushButton(QStringLiteral("OK"), this);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setFixedWidth(100);
  Button_Ok->setDefault(true);
  buttons->addWidget(Button_Copy);
  buttons->addWidget(Button_Ok);
  layout->addLayout(buttons);
  connect(Button_Copy, &QPushButton::clicked, this, &TAboutForm::Button_CopyClick);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);

  Timer_Updates = new QTimer(this);
  Timer_Updates->setObjectName(QStringLiteral("Timer_Updates"));
  Timer_Updates->setInterval(10000);
  // The timer repeats every 10000 ms, that is every 10 seconds. Ticks that come before
  // EnableUpdates are dropped in RunUpdateCheck.
  connect(Timer_Updates, &QTimer::timeout, this, [this] { RunUpdateCheck(true); });
  // Unattended runs check nothing and show nothing.
  if (!TSettingsUi::Unattended())
    Timer_Updates->start();
}

void TAboutForm::Initialize(QMenu *AboutItem) {
  FAboutItem = AboutItem;
  BuildAboutMenu();
}

void TAboutForm::EnableUpdates() {
  FEnableUpdates = true;
  BuildAboutMenu();
}

// Initialize, EnableUpdates and a language load all end here, in whatever order they come. Before
// Initialize, or once the menu has been destroyed, FAboutItem is null and nothing is built;
// FEnableUpdates is remembered meanwhile and takes effect at the next build.
void TAboutForm::BuildAboutMenu() {
  if (!FAboutItem)
    return;
  // Clearing deletes the actions the menu owns, and their connections with them, so a rebuild
  // leaves neither double items nor double click handlers.
  FAboutItem->clear();
  auto add = [this](const char *key, int picture, std::function<void()> click) {
    QAction *a = FAboutItem->addAction(menuIcon(picture), LangText(QString::fromLatin1(key)));
    a->setObjectName(QString::fromLatin1(key));
    connect(a, &QAction::triggered, this, std::move(click));
  };
  // Where nothing on the desktop opens an outside address, the item says what it is and where it
  // leads, so that it can be reached another way.
  const auto outside = [this](const char *key, const QString &address, const std::function<bool()> &open) {
    // The address is opened only when the desktop has a handler for its scheme; the message
    // appears both when there is none and when the opening itself reports failure.
    if (DesktopOpensScheme(QUrl(address).scheme()) && open())
      return;
    // The user needs the bare mail address, so the 7 characters of the "mailto:" prefix are cut
    // off.
    const QString shown = address.startsWith(QLatin1String("mailto:")) ? address.mid(7) : address;
    TMessageBox::Info(FAboutItem ? FAboutItem->window() : this,
                      LangFormat(QStringLiteral("OutsideAddressNotOpened"), LangText(QString::fromLatin1(key)), shown));
  };
  add("Menu_About_HomePage", 0, [outside] {
    const QString site = Settings().Info_WebSite;
    outside("Menu_About_HomePage", site, [site] { return QDesktopServices::openUrl(QUrl(site)); });
  });
  add("Menu_About_Support", 1, [outside] {
    const QString site = Settings().Info_SupportSite;
    outside("Menu_About_Support", site, [site] { return QDesktopServices::openUrl(QUrl(site)); });
  });
  add("Menu_About_Email", 2, [outside] {
    const TSettings &s = Settings();
    outside("Menu_About_Email", QStringLiteral("mailto:") + s.Info_Email, [&s] {
      return SendMailTo(QStringLiteral("\"Quarvelix\" <") + s.Info_Email + u'>',
                        s.Info_FullProgramName + QStringLiteral(" - [v. ") + s.Info_Version + u']');
    });
  });
  FAboutItem->addSeparator();
  if (FEnableUpdates) {
    add("Menu_About_WhatsNew", -1, [] { TWhatisNew::Execute({}); });
    add("Menu_About_CheckUpdates", 4, [this] { RunUpdateCheck(false); });
    FAboutItem->addSeparator();
  }
  add("Menu_About_Version", 5, [this] { Execute(); });
  ChangeLanguageMenuAlignment();
}

// The timer and the menu item share this gate, so no check starts from either before
// EnableUpdates.
void TAboutForm::RunUpdateCheck(bool AutoUpdate) {
  if (FEnableUpdates)
    WebUpdate().CheckUpdates(AutoUpdate);
}

// The order matters: the saved size is read first, because FillInfo widens the box from its
// current width and then sets the height by the rows. Centring comes after that, when the final
// size is known.
void TAboutForm::Execute() {
  TranslateForm(this);
  TIniFile32 *ini = Settings().IniFile_User;
  if (ini)
    ini->StateRead(QStringLiteral("AboutForm"), this, TStateOptions{soSize});
  FillInfo();
  CenterOnOwner(this, mainForm());
  ShowModalNormalized(this);
  if (ini)
    ini->StateWrite(QStringLiteral("AboutForm"), this, TStateOptions{soSize});
}

void TAboutForm::FillInfo() {
  // The labels and the lines are gathered once; later showings only measure the rows again. A
  // value that changes while the program runs therefore keeps its first text here.
  if (!FInfoFilled) {
    FInfoFilled = true;
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
      icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    Image->setPixmap(icon.pixmap(48, 48));
    const TSettings &s = Settings();
    Label_Software->setText(s.Info_FullProgramName);
    Label_Version->setText(QStringLiteral("v. ") + s.Info_Version_Build);
    Label_Copyright->setText(s.Info_Copyright);
    FillSysInfo();
  }
  // The box fits its grid: the information group as tall as its rows, the box as its parts, and
  // as wide as its longest value (a path, the server's version) as far as the screen allows; a
  // value elided then still shows whole on hover.
  Group_Information->setFixedHeight(FRows * kRowHeight + 25 + Group_Information->contentsMargins().top());
  // The layout is forced now, since the widths read below would not be settled before the box is
  // first shown.
  layout()->activate();
  int names = 0, values = 0;
  for (int row = 0; row < FRows; ++row) {
    if (QLayoutItem *item = FGrid->itemAtPosition(row, 0); item && item->widget())
      names = std::max(names, item->widget()->sizeHint().width());
    if (QLayoutItem *item = FGrid->itemAtPosition(row, 1); item && item->widget()) {
      // The whole text kept in the property is measured, not the label's own text, which may
      // already be shortened.
      const auto *value = static_cast<QLabel *>(item->widget());
      values = std::max(values, value->fontMetrics().horizontalAdvance(value->property("fullText").toString()) +
                                    value->contentsMargins().left() + value->contentsMargins().right());
    }
  }
  // This is the room taken by everything beside the grid. With a box of 423 and a grid of 385 it
  // is 38; names of 120 and values of 400 then ask for 558 pixels, which fits under nine tenths of
  // a 1920 pixel screen, 1728. The box is only ever widened here, never made narrower than it is.
  const int around = width() - GridPanel_Info->width();
  const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : width();
  const int wanted = std::min(widest, around + std::max(names, FGrid->columnMinimumWidth(0)) + values);
  resize(std::max(width(), wanted), layout()->sizeHint().height());
}

void TAboutForm::FillSysInfo() {
  FSysInfo.clear();
  Settings().Info_Fill(FSysInfo);
  // takeAt only detaches an item from the grid, so both the label and its layout item are deleted
  // by hand. FRows starts again at 0 to match the emptied grid.
  while (QLayoutItem *item = FGrid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  FRows = 0;
  for (const QString &line : FSysInfo) {
    QString name, value;
    SplitNameValue(line, QStringLiteral("="), name, value, true, false);
    AddInfoRow(name, value);
  }
}

// A line with a blank value gets no row but stays in FSysInfo, so it is still copied to the
// clipboard, and the row count can be lower than the number of lines.
void TAboutForm::AddInfoRow(const QString &Name, const QString &Value) {
  if (Value.trimmed().isEmpty())
    return;
  auto *name = new QLabel(Name + QStringLiteral(": "), GridPanel_Info);
  name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto *value = new QLabel(GridPanel_Info);
  QFont bold = value->font();
  bold.setBold(true);
  value->setFont(bold);
  value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  value->setToolTip(Value);
  value->setProperty("fullText", Value);
  // With a minimum of 1 and an ignored width hint the label may be narrower than its text;
  // otherwise one long path would dictate the width of the whole box.
  value->setMinimumWidth(1);
  value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  value->setCursor(Qt::PointingHandCursor);
  value->installEventFilter(this);
  for (QLabel *l : {name, value}) {
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(3, 0, 3, 0);
    l->setFixedHeight(kRowHeight);
  }
  // The label has no laid-out width yet, so 260 pixels serve as a first guess; the resize event
  // then shortens the text to the real width.
  value->setText(value->fontMetrics().elidedText(Value, Qt::ElideRight, 260));
  FGrid->addWidget(name, FRows, 0);
  FGrid->addWidget(value, FRows, 1);
  ++FRows;
  GridPanel_Info->setFixedHeight(FRows * kRowHeight);
}

// Watches the value labels: a resize cuts the whole text anew to the label's width, and a mouse
// release passes the label on to OnLabelClick. Setting the text during a resize starts no loop,
// because the label's width does not depend on its text.
bool TAboutForm::eventFilter(QObject *o, QEvent *e) {
  if (e->type() == QEvent::Resize) {
    if (auto *l = qobject_cast<QLabel *>(o))
      l->setText(l->fontMetrics().elidedText(l->property("fullText").toString(), Qt::ElideRight,
                                             qMax(1, l->contentsRect().width())));
  } else if (e->type() == QEvent::MouseButtonRelease) {
    if (auto *l = qobject_cast<QLabel *>(o))
      OnLabelClick(l);
  }
  return QDialog::eventFilter(o, e);
}

void TAboutForm::OnLabelClick(QLabel *Sender) {
  // Only a folder that exists is shown; a value that is no path does nothing.
  const QString value = Sender->property("fullText").toString();
  // For a file its folder is shown: "/opt/app/user.ini" leads to "/opt/app", and a folder leads to
  // itself. A value such as "2.1" is no absolute path and ends here.
  if (!QDir::isAbsolutePath(value))
    return;
  const QFileInfo info(value);
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  if (QFileInfo(folder).isDir())
    ShowInFolderOrSay(this, folder);
}

void TAboutForm::Button_CopyClick() { QApplication::clipboard()->setText(StringsGetText(FSysInfo)); }

void TAboutForm::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

TWhatisNew::TWhatisNew(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("WhatisNew"));
  setWindowTitle(QStringLiteral("Что нового ?"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setProperty("helpKeyword", QStringLiteral("Common.Form.WhatsNew"));
  resize(584, 314);
  Language = new TLanguage(this);
  Language->setObjectName(QStringLiteral("Language"));
  Language->Section = QStringLiteral("Common.WhatisNew");
  auto *layout = new QVBoxLayout(this);
  RegMemo = new QPlainTextEdit(this);
  RegMemo->setObjectName(QStringLiteral("RegMemo"));
  RegMemo->setReadOnly(true);
  RegMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette p = RegMemo->palette();
  // The text area takes the colour of a button, so that it does not look like a field one can type
  // into.
  p.setColor(QPalette::Base, p.color(QPalette::Button));
  RegMemo->setPalette(p);
  layout->addWidget(RegMemo, 1);
  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  auto *buttons = new QHBoxLayout(Panel_Buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  Button_Ok = new QPushButton(QStringLiteral("OK"), Panel_Buttons);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setFixedWidth(100);
  buttons->addWidget(Button_Ok);
  layout->addWidget(Panel_Buttons);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  TranslateForm(this);
}

// The window lives on the stack for one modal showing. Its position and size are read before and
// written after, and only where a user settings file is present.
void TWhatisNew::Execute(const QString &WhatsNewText) {
  TWhatisNew form;
  TIniFile32 *ini = Settings().IniFile_User;
  if (ini)
    ini->StateRead(QStringLiteral("WhatisNew"), &form, TStateOptions{soPosition, soSize}, form.Panel_Buttons);
  CenterOnOwner(&form, mainForm());
  if (!WhatsNewText.isEmpty()) {
    form.RegMemo->setPlainText(WhatsNewText);
  } else {
    QStringList lines;
    StringsLoadFromFile(lines, Settings().Ini_WhatsNew);
    form.RegMemo->setPlainText(lines.join(u'\n'));
  }
  ShowModalNormalized(&form);
  if (ini)
    ini->StateWrite(QStringLiteral("WhatisNew"), &form, TStateOptions{soPosition, soSize}, form.Panel_Buttons);
}

TAboutForm &AboutForm() {
  // The QPointer turns to null when the box is destroyed, so the next call makes a new one and
  // never returns a dead object.
  static QPointer<TAboutForm> form;
  if (!form)
    form = new TAboutForm(qApp);
  return *form;
}
