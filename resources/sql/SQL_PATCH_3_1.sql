-- Data version 3.1.0: the creation and change times of a record and of its file, the keys of
-- partitions' parents and of reference names.
-- Each column and key is added only when missing (the program checks information_schema first), so a
-- patch cut half-way runs again.
ALTER TABLE `File` ADD COLUMN `Time_Create` DATETIME NULL DEFAULT NULL;
ALTER TABLE `File` ADD COLUMN `Time_Change` DATETIME NULL DEFAULT NULL;
ALTER TABLE `File` ADD COLUMN `File_Time_Change` DATETIME NULL DEFAULT NULL;
ALTER TABLE `File` ADD COLUMN `File_Time_Create` DATETIME NULL DEFAULT NULL;
-- A tree operation finds a partition's children by this key, locking them and no other row.
ALTER TABLE `Partition` ADD KEY `PartitionParent` (`Partition_FId`);
-- A name typed or added is looked up by its first characters, not by reading the whole table.
ALTER TABLE `Composer` ADD KEY `ComposerName` (`Composer_Name`(10)) USING BTREE;
ALTER TABLE `Country` ADD KEY `CountryName` (`Country_Name`(10)) USING BTREE;
ALTER TABLE `Fade` ADD KEY `FadeName` (`Fade_Name`(10)) USING BTREE;
ALTER TABLE `Info` ADD KEY `InfoName` (`Info_Name`(10)) USING BTREE;
ALTER TABLE `Mood` ADD KEY `MoodName` (`Mood_Name`(10)) USING BTREE;
ALTER TABLE `Producer` ADD KEY `ProducerName` (`Producer_Name`(10)) USING BTREE;
ALTER TABLE `Rate` ADD KEY `RateName` (`Rate_Name`(10)) USING BTREE;
ALTER TABLE `Sex` ADD KEY `SexName` (`Sex_Name`(10)) USING BTREE;
ALTER TABLE `Style` ADD KEY `StyleName` (`Style_Name`(10)) USING BTREE;
ALTER TABLE `Temp` ADD KEY `TempName` (`Temp_Name`(10)) USING BTREE;
ALTER TABLE `TextAuthor` ADD KEY `TextAuthorName` (`TextAuthor_Name`(10)) USING BTREE;
ALTER TABLE `Type` ADD KEY `TypeName` (`Type_Name`(10)) USING BTREE;
