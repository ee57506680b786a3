/*
 * Keeps column descriptions in a changeable order and finds them by tag. The order is in items_,
 * the lookup in byTag_ and, for an owning list, the objects' lifetime in owned_; adding and
 * removing must keep these in step. A tag is unique within the list and must not change while its
 * column is in it, since byTag_ holds the value from the time of entry. Apply carries a
 * description over to the list column that is shown.
 */
#include "components/gui/KZColumns.h"

#include "foundation/gui/VCL_Functions.h"

#include <algorithm>

bool TKZListColumns::HasTag(int tag) const {
  return std::any_of(items_.begin(), items_.end(), [tag](const TKZListColumn &c) { return c.Tag == tag; });
}

void TKZColumn::Apply(const QWidget *owner, TKZListColumn &column, int position) {
  column.Tag = Tag;
  column.Caption = Caption;
  column.AutoSize = AutoSize;
  // The description keeps its unscaled width, so applying it again starts from the same base and
  // does not scale twice.
  column.Width = ScaleByPPI(owner, Width);
  column.Alignment = Alignment;
  Column = position;
}

TKZColumn &TKZColumn::Assign(const TKZColumn &other) {
  if (this != &other)
    *this = other;
  return *this;
}

TKZColumnList::TKZColumnList(bool ownsObjects, const TKZListColumns *ownerColumns)
    : ownsObjects_(ownsObjects), ownerColumns_(ownerColumns) {}

TKZColumnList::~TKZColumnList() = default;

void TKZColumnList::Enter(TKZColumn *value) {
  // Checked before anything is stored, so after the exception the list is unchanged and a raw
  // pointer given to Insert still belongs to the caller.
  if (byTag_.count(value->Tag))
    throw EKZColumnError(QStringLiteral("Duplicates not allowed"));
  byTag_.emplace(value->Tag, value);
}

TKZColumn *TKZColumnList::Add(std::unique_ptr<TKZColumn> value) {
  TKZColumn *raw = value.get();
  Enter(raw);
  items_.push_back(raw);
  if (ownsObjects_)
    owned_.emplace(raw, std::move(value));
  return raw;
}

TKZColumn *TKZColumnList::Add(TKZColumn *value) {
  Insert(Count(), value);
  return value;
}

// An index out of range is clamped: in a list of three, -1 inserts at the front and 10 at the end.
// An owning list takes the pointer over, so it must come from new and have no other owner.
void TKZColumnList::Insert(int index, TKZColumn *value) {
  Enter(value);
  items_.insert(items_.begin() + std::clamp(index, 0, Count()), value);
  if (ownsObjects_)
    owned_.emplace(value, std::unique_ptr<TKZColumn>(value));
}

void TKZColumnList::Remove(TKZColumn *value) {
  const int i = IndexOf(value);
  if (i < 0)
    return;
  // The tag is read before owned_ lets go of the column, because in an owning list that last erase
  // destroys it.
  byTag_.erase(value->Tag);
  items_.erase(items_.begin() + i);
  owned_.erase(value);
}

void TKZColumnList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw ERangeError(QStringLiteral("Argument out of range"));
  Remove(items_[static_cast<size_t>(index)]);
}

void TKZColumnList::Clear() {
  items_.clear();
  byTag_.clear();
  owned_.clear();
}

void TKZColumnList::Exchange(int a, int b) {
  // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as for one
  // past the end.
  std::swap(items_.at(static_cast<size_t>(a)), items_.at(static_cast<size_t>(b)));
}

int TKZColumnList::IndexOf(const TKZColumn *value) const {
  const auto it = std::find(items_.begin(), items_.end(), value);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TKZColumn *TKZColumnList::GetTagColumn(int tag) const {
  const auto it = byTag_.find(tag);
  return it == byTag_.end() ? nullptr : it->second;
}

// Asks the shown list, not the Visible flag; without an owner's columns the answer is false.
bool TKZColumnList::IsShowingByTag(int tag) const { return ownerColumns_ && ownerColumns_->HasTag(tag); }

int TKZColumnList::LastVisualIndex() const {
  // An empty list gives -1, so the result plus one is a free index in that case as well.
  int last = -1;
  for (const TKZColumn *c : items_)
    last = std::max(last, c->VisualIndex);
  return last;
}

void TKZColumnList::SetVisible(bool visible) {
  for (TKZColumn *c : items_)
    c->Visible = visible;
}

void TKZColumnList::SetVisualIndex(int visualIndex) {
  for (TKZColumn *c : items_)
    c->VisualIndex = visualIndex;
}

void TKZColumnList::SortColumnsByCreateIndex() {
  std::stable_sort(items_.begin(), items_.end(), [](const TKZColumn *a, const TKZColumn *b) {
    return a->CreateIndex != b->CreateIndex ? a->CreateIndex < b->CreateIndex : a->VisualIndex < b->VisualIndex;
  });
}

// Tags are unique, so equal visual indexes, such as after SetVisualIndex, still give a definite
// order.
void TKZColumnList::SortColumnsByVisualIndex() {
  std::stable_sort(items_.begin(), items_.end(), [](const TKZColumn *a, const TKZColumn *b) {
    return a->VisualIndex != b->VisualIndex ? a->VisualIndex < b->VisualIndex : a->Tag < b->Tag;
  });
}

int TKZColumnList::VisibleCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const TKZColumn *c) { return c->Visible; }));
}
