// Column sets: which registered columns a list shows, in which order and width, kept in one ini section.
#include "components/gui/KZListView.h"
#include "foundation/IniFiles32.h"
#include "foundation/gui/IniFiles32Gui.h"
#include "foundation/gui/VCL_Functions.h"

#include <QHeaderView>

#include <algorithm>

namespace {

/// More columns than any list shows: a larger stored count is a corrupt file.
constexpr int kMaxStoredColumns = 256;

// Loading and saving both build the section name here, so the same pair of names leads to the same
// stored set.
QString SetSection(const QString &parentSection, const QString &section) {
  return TIniFile32::Merge({parentSection, section}, QStringLiteral("."));
}

/// The list's font with its text colour when the palette sets one (else the system's window text).
TFontData ListFontData(const QWidget &widget) {
  TColor color = clWindowText;
  if (widget.palette().isBrushSet(QPalette::Active, QPalette::Text)) {
    const QColor c = widget.palette().color(QPalette::Text);
    // Red goes in the lowest byte and blue in the highest: red 255, green 128, blue 0 becomes
    // 0x0080FF.
    color = static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
  }
  return FontDataOf(widget.font(), color);
}

// The reverse of ListFontData: 0x0080FF is split again into red 255, green 128 and blue 0.
void ApplyListFontData(QWidget &widget, const TFontData &data) {
  QFont font = widget.font();
  ApplyFontData(font, data);
  widget.setFont(font);
  const int c = static_cast<int>(data.Color);
  if (c >= 0 && c <= 0xFFFFFF) {  // a plain colour; system colours keep the palette's
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Text, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    widget.setPalette(palette);
  }
}

}  // namespace

// Works in two ways. With registered columns, stored ids are matched to tags and UpdateColumns
// rebuilds the shown columns; without them, widths are applied by position. With `allowDelete` the
// stored set also decides which columns appear and in which order; without it every registered
// column is shown and the stored order is not applied.
void TKZListView::LoadColumns(TIniFile32 &ini, const QString &parentSection, const QString &section, bool allowDelete) {
  const QString sec = SetSection(parentSection, section);
  try {
    TFontData font = ListFontData(*this);
    ini.FontRead(sec, QStringLiteral("Font"), font);
    ApplyListFontData(*this, font);
    FontChanged();
    // Without a stored count the columns stay untouched, though the font and the sort state are
    // still taken over.
    int n = ini.IntegerRead(sec, QStringLiteral("Count"), -1);
    if (sortSaveState_) {
      // SaveColumns leaves out values equal to the defaults, so a missing key has to read as the
      // default here.
      sortTag_ = ini.IntegerRead(sec, QStringLiteral("SortColumn"), sortTagDefault_);
      sortUp_ = ini.BoolRead(sec, QStringLiteral("SortUp"), sortUpDefault_);
    }
    if (n > 0) {
      const bool registered = !kzColumns_.IsEmpty();
      // A corrupt count must neither hang the list nor make columns without end.
      n = std::min(n, registered ? kzColumns_.Count() : kMaxStoredColumns);
      auto id = [&](int i) { return ini.IntegerRead(sec, QStringLiteral("Id%1").arg(i), 0); };
      // A missing id reads as 0, so a section without ids gives 0 and 0 and counts as broken; its
      // entries are then not matched by tag.
      const bool broken = n >= 2 && id(0) == id(1);
      if (registered && !broken) {
        // Must come before the loop, which turns the stored columns visible again one by one. With
        // `allowDelete` whatever the section does not name therefore stays hidden.
        kzColumns_.SetVisible(!allowDelete);
        kzColumns_.SetVisualIndex(-1);
      }
      if (!registered) {
        std::vector<TKZListColumn> columns = listColumns_.Items();
        while (static_cast<int>(columns.size()) < n)
          columns.emplace_back();
        // Surplus columns go only when deletion is allowed; `n` is above 0 here, so at least one
        // column remains.
        if (allowDelete && static_cast<int>(columns.size()) > n)
          columns.resize(static_cast<size_t>(n));
        // The header needs its sections before the loop below can resize them.
        SetListColumns(columns);
      }
      for (int i = 0; i < n; ++i) {
        const QString width = QStringLiteral("Width%1").arg(i);
        TKZColumn *column = registered ? kzColumns_.GetTagColumn(id(i)) : nullptr;
        if (broken || !column) {
          if (IsValidColumn(i)) {
            // Stored widths are independent of the screen scale. The fallback is the current width
            // unscaled, so a missing key gives about the same width back after scaling.
            const int w = ScaleByPPI(this, ini.IntegerRead(sec, width, UnscaleByPPI(this, GetColumnWidth(i))));
            listColumns_[i].Width = w;
            horizontalHeader()->resizeSection(i, w);
          }
        } else {
          column->Visible = true;
          if (allowDelete)
            column->VisualIndex = i;
          // Not scaled here: a registered column keeps its width unscaled, as ReadColumns also
          // stores it.
          column->Width = ini.IntegerRead(sec, width, column->Width);
        }
      }
      if (registered)
        UpdateColumns();
    }
  } catch (...) {
    // A column set that cannot be read leaves the list as it is.
  }
  // Stands outside the try block, so the sort is requested even when the section is absent or
  // reading it failed.
  if (sortSaveState_)
    Sort();
}

void TKZListView::LoadColumns(TIniFile32 &ini, const QString &section, bool allowDelete) {
  LoadColumns(ini, QString(), section, allowDelete);
}

void TKZListView::LoadColumns(const QString &fileName, const QString &parentSection, const QString &section,
                              bool allowDelete) {
  TIniFile32 ini(fileName);
  LoadColumns(ini, parentSection, section, allowDelete);
}

void TKZListView::LoadColumns(const QString &fileName, const QString &section, bool allowDelete) {
  LoadColumns(fileName, QString(), section, allowDelete);
}

void TKZListView::SaveColumns(TIniFile32 &ini, const QString &parentSection, const QString &section) {
  const QString sec = SetSection(parentSection, section);
  // Clears what an earlier save left: with fewer columns now, old ids and widths would remain, and
  // a sort key skipped below because it equals the default would keep its old value.
  ini.DeleteSection(sec);
  ini.IntegerWrite(sec, QStringLiteral("Count"), listColumns_.Count());
  if (sortSaveState_ && sortTag_ != sortTagDefault_)
    ini.IntegerWrite(sec, QStringLiteral("SortColumn"), sortTag_);
  if (sortSaveState_ && sortUp_ != sortUpDefault_)
    ini.BoolWrite(sec, QStringLiteral("SortUp"), sortUp_);
  for (int i = 0; i < listColumns_.Count(); ++i) {
    ini.IntegerWrite(sec, QStringLiteral("Id%1").arg(i), listColumns_[i].Tag);
    // Takes the header's live width, which includes what the user dragged, and not the width last
    // applied.
    ini.IntegerWrite(sec, QStringLiteral("Width%1").arg(i), UnscaleByPPI(this, GetColumnWidth(i)));
  }
  ini.FontWrite(sec, QStringLiteral("Font"), ListFontData(*this));
}

void TKZListView::SaveColumns(TIniFile32 &ini, const QString &section) { SaveColumns(ini, QString(), section); }

void TKZListView::SaveColumns(const QString &fileName, const QString &parentSection, const QString &section) {
  TIniFile32 ini(fileName);
  SaveColumns(ini, parentSection, section);
  // The overloads that take a TIniFile32 do not make this call; their caller has to save the file.
  ini.SaveIfChanged();
}

void TKZListView::SaveColumns(const QString &fileName, const QString &section) {
  SaveColumns(fileName, QString(), section);
}
