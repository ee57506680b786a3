/*
 * Fills a combo box from a hand-made playback list, then checks that stored device names select
 * the right entry and that a selection leads back to its device.
 */
#include "audio/gui/Audio_MixerDeviceCombo.h"
#include "foundation/Exceptions.h"
#include "tests/support/testsupport.h"

#include <QComboBox>

TEST(DeviceCombo, FillSelectAndRead) {
  TMixerDevices list(eRender);
  list.AddDefault();
  for (const auto &[id, name] : {std::pair{"out", "TestOut"}, {"feed", "TestFeed"}}) {
    auto d = std::make_unique<TMixerDevice>();
    d->ID = id;
    d->Name = name;
    list.Add(std::move(d));
  }
  QComboBox combo;
  // This leftover has to go: the count of 3 below is the default entry plus two devices.
  combo.addItem("stale");
  FillCombo(list, &combo);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.itemText(2), "TestOut");
  EXPECT_EQ(combo.itemData(2).value<void *>(), list[2]);
  EXPECT_EQ(combo.maxVisibleItems(), 3);

  ToCombo(list, &combo, "{0.0.0.00000000}.out/whatever");  // short form of a stored endpoint ID
  EXPECT_EQ(FromCombo(list, &combo)->ID, "out");
  ToCombo(list, &combo, "feed/TestFeed");
  EXPECT_EQ(FromCombo(list, &combo)->Name, "TestFeed");

  FillCombo(list, &combo, true);
  EXPECT_EQ(combo.count(), 6);
  // Only indexes 0 to 2 stand for devices, so reading back an extra entry raises instead of
  // returning one.
  combo.setCurrentIndex(5);
  EXPECT_THROW(FromCombo(list, &combo), ERangeError);

  TMixerDevices empty(eRender);
  FillCombo(empty, &combo);
  EXPECT_EQ(combo.count(), 0);
  EXPECT_THROW(FromCombo(empty, &combo), ERangeError);
}
