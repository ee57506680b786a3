-- From the 1.8 layout of the program's earlier generation to 3.0.

-- Users: the import and export rights are gone; the first user is the administrator (only that
-- one: the others keep the rights they had).
ALTER TABLE `User` DROP COLUMN `Allow_Import_DB`;
ALTER TABLE `User` DROP COLUMN `Allow_Export_DB`;
ALTER TABLE `User` ADD COLUMN `Admin` TINYINT(1) NOT NULL DEFAULT 0 AFTER `Password`;
ALTER TABLE `User` ADD COLUMN `Allow_Settings` TINYINT(1) NOT NULL DEFAULT 1;
UPDATE `User` SET `Admin` = 1 WHERE `User_Id` = 1;

-- Fades: the personal fade of a file had the name "*".
ALTER TABLE `Fade` ADD COLUMN `Fade_InMix` INT(11) NULL;
ALTER TABLE `Fade` ADD COLUMN `Fade_Personal` TINYINT(1) NULL;
ALTER TABLE `Fade` ADD COLUMN `Fade_NoPlugin` TINYINT(1) NULL;
ALTER TABLE `Fade` ADD COLUMN `Fade_TagFade` TINYINT(1) NULL;
UPDATE `Fade` SET `Fade_Personal` = 1, `Fade_Name` = '' WHERE `Fade_Name` = '*';
DELETE FROM `Fade` WHERE `Fade_Personal` = 1 AND NOT EXISTS (SELECT 1 FROM `File` WHERE `File`.`Fade_Id` = `Fade`.`Fade_Id`);

-- Files: waveform and trim, and the renamed title columns.
ALTER TABLE `File` ADD COLUMN `Wave_Form` LONGTEXT NULL;
ALTER TABLE `File` ADD COLUMN `Trim_Start` INT(11) NULL;
ALTER TABLE `File` ADD COLUMN `Trim_End` INT(11) NULL;
ALTER TABLE `File` CHANGE COLUMN `File_Title` `File_Song` VARCHAR(255) NULL;
ALTER TABLE `File` CHANGE COLUMN `Title` `File_Title` VARCHAR(255) NULL;
ALTER TABLE `File` CHANGE COLUMN `CD_Id` `File_CD` VARCHAR(255) NULL;
ALTER TABLE `File` CHANGE COLUMN `Track` `File_Track` INT(11) NULL;

CREATE TABLE IF NOT EXISTS `Ini` (
  `Name` VARCHAR(64) NOT NULL,
  `Value` TEXT NULL,
  PRIMARY KEY (`Name`)
) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;
