-- Data version 3.1.0: the creation and change times of a record and of its file.
-- Each column is added only when missing (the program checks information_schema first), so a
-- patch cut half-way runs again.
ALTER TABLE `File` ADD COLUMN `Time_Create` DATETIME NULL DEFAULT NULL;
ALTER TABLE `File` ADD COLUMN `Time_Change` DATETIME NULL DEFAULT NULL;
ALTER TABLE `File` ADD COLUMN `File_Time_Change` DATETIME NULL DEFAULT NULL;
ALTER TABLE `File` ADD COLUMN `File_Time_Create` DATETIME NULL DEFAULT NULL;
