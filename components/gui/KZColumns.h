#pragma once

#include "foundation/Exceptions.h"

#include <QString>
#include <Qt>

#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;
class TKZListColumns;

/// Raised by a column list asked to hold two columns of one tag.
TALVENOR_DECLARE_EXCEPTION(EKZColumnError, Exception);

/// One column as a list view shows it: what a registered column was last applied to.
struct TKZListColumn {
  int Tag = 0;
  QString Caption;
  int Width = 50;  ///< screen pixels
  Qt::Alignment Alignment = Qt::AlignLeft;
  bool AutoSize = false;
  int ImageIndex = -1;  ///< sort arrow in the header: -1 none, 0 descending, 1 ascending
};

/// The columns a list view shows, in display order. Main thread only.
class TKZListColumns {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TKZListColumn &operator[](int i) { return items_.at(static_cast<size_t>(i)); }
  const TKZListColumn &operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  bool HasTag(int tag) const;
  std::vector<TKZListColumn> &Items() { return items_; }
  const std::vector<TKZListColumn> &Items() const { return items_; }

private:
  std::vector<TKZListColumn> items_;
};

/// A column its owner registered with a list view, identified by `Tag`; `Width` is kept at 96 dpi.
class TKZColumn {
public:
  int CreateIndex = 0;
  int VisualIndex = -1;  ///< position among the shown columns; -1 = not placed
  int Tag = 0;
  int Width = 50;
  Qt::Alignment Alignment = Qt::AlignLeft;
  bool Visible = true;
  int Column = -1;  ///< position of the shown column it was last applied to; -1 = none
  QString Caption;
  bool AutoSize = false;

  /// Copies the descriptor into a shown column, scaling the width to `owner`'s screen.
  void Apply(const QWidget *owner, TKZListColumn &column, int position);
  TKZColumn &Assign(const TKZColumn &other);
};

/// An ordered list of columns with a hash from tag to column. An owning list frees the columns it
/// loses; a non-owning one (the chooser's) only points at columns a list view owns. Main thread only.
class TKZColumnList {
public:
  /// `ownerColumns` (not owned, may be null) are the shown columns of the list view the list belongs to.
  explicit TKZColumnList(bool ownsObjects, const TKZListColumns *ownerColumns = nullptr);
  ~TKZColumnList();
  TKZColumnList(const TKZColumnList &) = delete;
  TKZColumnList &operator=(const TKZColumnList &) = delete;

  /// Appends; an owning list takes the column over. A tag already present raises EKZColumnError.
  TKZColumn *Add(std::unique_ptr<TKZColumn> value);
  TKZColumn *Add(TKZColumn *value);
  /// Inserts at `index` (0..Count); the same rules as `Add`.
  void Insert(int index, TKZColumn *value);
  void Remove(TKZColumn *value);
  /// Raises ERangeError for a position outside the list.
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);

  int Count() const { return static_cast<int>(items_.size()); }
  TKZColumn *operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  int IndexOf(const TKZColumn *value) const;
  std::vector<TKZColumn *>::const_iterator begin() const { return items_.begin(); }
  std::vector<TKZColumn *>::const_iterator end() const { return items_.end(); }

  TKZColumn *GetTagColumn(int tag) const;
  bool HasColumnByTag(int tag) const { return GetTagColumn(tag) != nullptr; }
  bool HasColumn(const TKZColumn *value) const { return IndexOf(value) >= 0; }
  bool IsEmpty() const { return items_.empty(); }
  bool IsShowing(const TKZColumn *value) const { return value && IsShowingByTag(value->Tag); }
  bool IsShowingByTag(int tag) const;
  int LastVisualIndex() const;
  void SetVisible(bool visible);
  void SetVisualIndex(int visualIndex);
  void SortColumnsByCreateIndex();
  void SortColumnsByVisualIndex();
  int VisibleCount() const;

private:
  void Enter(TKZColumn *value);

  bool ownsObjects_;
  const TKZListColumns *ownerColumns_;
  std::vector<TKZColumn *> items_;
  std::unordered_map<int, TKZColumn *> byTag_;
  std::unordered_map<const TKZColumn *, std::unique_ptr<TKZColumn>> owned_;
};
