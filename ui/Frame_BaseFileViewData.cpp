// What the file list takes from the data object. Apart from the frame's sources: the data
// object's header and the media model's cannot meet in one source.

#include "ui/Frame_BaseFileViewPrivate.h"

#include "data/Class_Data.h"

void ReloadFileListData() { Data().LoadAll(); }

void ReloadReferenceLists() {
  // The partitions are left alone: the frame shows their rows.
  TData &data = Data();
  for (int t = tblFile; t <= tblProducer; ++t)
    if (t != tblPartition)
      data.LoadBaseData(static_cast<TBaseTableType::Value>(t));
}
