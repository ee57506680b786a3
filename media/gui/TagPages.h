#pragma once

// The tag pages of a file's properties window: one tab per tag block with a "present" check box
// and one labelled edit box per value, two values to a row. The tag objects keep no widgets;
// the pages refer to the tags of a `TTagData` they do not own. Main thread only.

#include "media/Class_TagData.h"

#include <QPointer>

#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

class TTagPages {
public:
  /// Neither is owned; the pages belong to the tab widget.
  TTagPages(TTagData &AData, QTabWidget *APageControl);

  /// Frees every page of the tab widget, then builds one page per tag in precedence order.
  void CreatePageControl();
  /// Shows the pages of the tags visible for the file and fills them; errors are swallowed.
  void ToEditors(const QString &AFileName);
  /// Presence and values from the pages back into the tags.
  void FromEditors();
  /// The caption gets " *" while the box is checked; the editors show only then.
  void UpdateEditorState(int APage);
  /// For a user who may not change the file: the values stay to be read and copied, the boxes
  /// take no typing and the "present" boxes no click. Kept over a rebuild of the pages.
  void SetReadOnly(bool AValue);
  bool ReadOnly() const { return FReadOnly; }

  int PageCount() const { return int(FPages.size()); }
  QCheckBox *CheckBox(int APage) const { return FPages.at(size_t(APage)).check; }
  QLineEdit *Edit(int APage, TTagValueType AType) const;

private:
  struct Page {
    TTag *tag = nullptr;
    QPointer<QWidget> tab;
    QCheckBox *check = nullptr;
    QFrame *bevel = nullptr;
    std::vector<std::pair<QLabel *, QLineEdit *>> editors;
    std::vector<TTagValueType> types;
  };
  void CreateEditors(Page &APage);
  void ApplyReadOnly(const Page &APage);

  TTagData &FData;
  QTabWidget *FPageControl;
  std::vector<Page> FPages;
  bool FReadOnly = false;
};
