// Synchronising a folder partition with its folder.
#include "base/BaseConnectionPartition.h"

TSynchResult TBaseConnection::SynchPartition(TBaseFileInfoTypes Infos, const TBasePartition &Partition,
                                             bool ShowProgress, const TSynchConfirm &Confirm) {
  (void)Infos;
  (void)Partition;
  (void)ShowProgress;
  (void)Confirm;
  return {};
}
