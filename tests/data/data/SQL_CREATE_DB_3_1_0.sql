-- The tables of a new music base.
--
-- The session's character set is left alone (the connection runs utf8mb4); every table states its
-- own. Tables refer to tables created after them, so foreign-key checks are off while they are
-- created and restored at the end (the program restores them as well when the script fails).

SET @OLD_FOREIGN_KEY_CHECKS = @@FOREIGN_KEY_CHECKS;
SET FOREIGN_KEY_CHECKS = 0;

CREATE TABLE `Setting` (
  `DB_Type` varchar(32) DEFAULT NULL,
  `DB_Version` varchar(16) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Album` (
  `Album_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Album_Name` varchar(255) DEFAULT NULL,
  `Artist_Id` int(11) DEFAULT NULL,
  PRIMARY KEY (`Album_Id`),
  KEY `AlbumName` (`Album_Name`(10)) USING BTREE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Artist` (
  `Artist_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Artist_Name` varchar(255) DEFAULT NULL,
  `Sex_Id` int(11) DEFAULT NULL,
  `Country_Id` int(11) DEFAULT NULL,
  `Artist_Comment` varchar(511) DEFAULT NULL,
  PRIMARY KEY (`Artist_Id`),
  KEY `ArtistName` (`Artist_Name`(10)) USING BTREE,
  KEY `Fk_Artist_Sex_Id` (`Sex_Id`),
  KEY `Fk_Artist_Country_Id` (`Country_Id`),
  CONSTRAINT `Fk_Artist_Country_Id` FOREIGN KEY (`Country_Id`) REFERENCES `Country` (`Country_Id`),
  CONSTRAINT `Fk_Artist_Sex_Id` FOREIGN KEY (`Sex_Id`) REFERENCES `Sex` (`Sex_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Composer` (
  `Composer_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Composer_Name` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`Composer_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Country` (
  `Country_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Country_Name` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`Country_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Fade` (
  `Fade_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Fade_Name` varchar(255) DEFAULT NULL,
  `Fade_UseFile` int(11) DEFAULT NULL,
  `Fade_Color` int(11) DEFAULT NULL,
  `Fade_Volume` int(11) DEFAULT NULL,
  `Fade_InStart` int(11) DEFAULT NULL,
  `Fade_InLength` int(11) DEFAULT NULL,
  `Fade_InVolume` int(11) DEFAULT NULL,
  `Fade_OutStart` int(11) DEFAULT NULL,
  `Fade_OutLength` int(11) DEFAULT NULL,
  `Fade_OutVolume` int(11) DEFAULT NULL,
  `Fade_OutMix` int(11) DEFAULT NULL,
  `Fade_StopLength` int(11) DEFAULT NULL,
  `Fade_StopVolume` int(11) DEFAULT NULL,
  `Fade_StopMix` int(11) DEFAULT NULL,
  `Fade_AFSTart` int(11) DEFAULT NULL,
  `Fade_AFVolume` int(11) DEFAULT NULL,
  `Fade_AFLength` int(11) DEFAULT NULL,
  `Fade_AFUse` tinyint(1) DEFAULT NULL,
  `Fade_DeviceNumber` int(11) DEFAULT NULL,
  `Fade_InMix` int(11) DEFAULT NULL,
  `Fade_Personal` tinyint(1) DEFAULT NULL,
  `Fade_NoPlugin` tinyint(1) DEFAULT NULL,
  `Fade_TagFade` tinyint(1) DEFAULT NULL,
  PRIMARY KEY (`Fade_Id`)
) ENGINE=InnoDB AUTO_INCREMENT=2 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `File` (
  `File_Id` int(11) NOT NULL AUTO_INCREMENT,
  `File_Name` varchar(255) DEFAULT NULL,
  `File_Path` varchar(4096) DEFAULT NULL,
  `File_Time` int(11) DEFAULT NULL,
  `File_UseTime` int(11) DEFAULT NULL,
  `Type_Id` int(11) DEFAULT NULL,
  `File_CD` varchar(255) DEFAULT NULL,
  `File_Track` int(11) DEFAULT NULL,
  `File_Intro_Time` int(11) DEFAULT NULL,
  `File_Outro_Time` int(11) DEFAULT NULL,
  `Fade_Id` int(11) DEFAULT NULL,
  `Partition_Id` int(11) DEFAULT NULL,
  `Temp_Id` int(11) DEFAULT NULL,
  `File_Song` varchar(255) DEFAULT NULL,
  `Artist_Id` int(11) DEFAULT NULL,
  `Album_Id` int(11) DEFAULT NULL,
  `File_Year` int(11) DEFAULT NULL,
  `Style_Id` int(11) DEFAULT NULL,
  `Mood_Id` int(11) DEFAULT NULL,
  `Rate_Id` int(11) DEFAULT NULL,
  `Info_Id` int(11) DEFAULT NULL,
  `File_Comment` varchar(511) DEFAULT NULL,
  `Text_File` varchar(4096) DEFAULT NULL,
  `File_Size` bigint(20) DEFAULT NULL,
  `File_Duration` int(11) DEFAULT NULL,
  `File_Channels` tinyint(4) DEFAULT NULL,
  `File_Sample_Rate` int(11) DEFAULT NULL,
  `File_Bitrate` smallint(6) DEFAULT NULL,
  `Composer_Id` int(11) DEFAULT NULL,
  `Text_Author_Id` int(11) DEFAULT NULL,
  `Producer_Id` int(11) DEFAULT NULL,
  `File_Title` varchar(255) DEFAULT NULL,
  `Wave_Form` LONGTEXT DEFAULT NULL,
  `Trim_Start` int(11) DEFAULT NULL,
  `Trim_End` int(11) DEFAULT NULL,
  `Time_Create` DATETIME DEFAULT NULL,
  `Time_Change` DATETIME DEFAULT NULL,
  `File_Time_Change` DATETIME DEFAULT NULL,
  `File_Time_Create` DATETIME DEFAULT NULL,
  PRIMARY KEY (`File_Id`),
  KEY `FileName` (`File_Name`(10)) USING BTREE,
  KEY `Filepartition` (`Partition_Id`) USING BTREE,
  KEY `Filetitle` (`File_Title`(10)) USING BTREE,
  KEY `Filetime` (`File_Time`) USING BTREE,
  KEY `Fileintrotime` (`File_Intro_Time`) USING BTREE,
  KEY `Fileoutrotime` (`File_Outro_Time`) USING BTREE,
  KEY `Fk_File_Type_Id` (`Type_Id`),
  KEY `Fk_File_Fade_Id` (`Fade_Id`),
  KEY `Fk_File_Temp_Id` (`Temp_Id`),
  KEY `Fk_File_Artist_Id` (`Artist_Id`),
  KEY `Fk_File_Album_Id` (`Album_Id`),
  KEY `Fk_File_Style_Id` (`Style_Id`),
  KEY `Fk_File_Mood_Id` (`Mood_Id`),
  KEY `Fk_File_Rate_Id` (`Rate_Id`),
  KEY `Fk_File_Composer_Id` (`Composer_Id`),
  KEY `Fk_File_Text_Author_Id` (`Text_Author_Id`),
  KEY `Fk_File_Producer_Id` (`Producer_Id`),
  KEY `Fk_File_Info_Id` (`Info_Id`),
  CONSTRAINT `Fk_File_Info_Id` FOREIGN KEY (`Info_Id`) REFERENCES `Info` (`Info_Id`),
  CONSTRAINT `Fk_File_Album_Id` FOREIGN KEY (`Album_Id`) REFERENCES `Album` (`Album_Id`),
  CONSTRAINT `Fk_File_Artist_Id` FOREIGN KEY (`Artist_Id`) REFERENCES `Artist` (`Artist_Id`),
  CONSTRAINT `Fk_File_Composer_Id` FOREIGN KEY (`Composer_Id`) REFERENCES `Composer` (`Composer_Id`),
  CONSTRAINT `Fk_File_Fade_Id` FOREIGN KEY (`Fade_Id`) REFERENCES `Fade` (`Fade_Id`),
  CONSTRAINT `Fk_File_Mood_Id` FOREIGN KEY (`Mood_Id`) REFERENCES `Mood` (`Mood_Id`),
  CONSTRAINT `Fk_File_Partition_Id` FOREIGN KEY (`Partition_Id`) REFERENCES `Partition` (`Partition_Id`),
  CONSTRAINT `Fk_File_Rate_Id` FOREIGN KEY (`Rate_Id`) REFERENCES `Rate` (`Rate_Id`),
  CONSTRAINT `Fk_File_Style_Id` FOREIGN KEY (`Style_Id`) REFERENCES `Style` (`Style_Id`),
  CONSTRAINT `Fk_File_Temp_Id` FOREIGN KEY (`Temp_Id`) REFERENCES `Temp` (`Temp_Id`),
  CONSTRAINT `Fk_File_Text_Author_Id` FOREIGN KEY (`Text_Author_Id`) REFERENCES `TextAuthor` (`TextAuthor_Id`),
  CONSTRAINT `Fk_File_Producer` FOREIGN KEY (`Producer_Id`) REFERENCES `Producer` (`Producer_Id`),
  CONSTRAINT `Fk_File_Type_Id` FOREIGN KEY (`Type_Id`) REFERENCES `Type` (`Type_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Info` (
  `Info_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Info_Name` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`Info_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `User` (
  `User_Id` bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  `User_Name` varchar(30) NOT NULL,
  `Password` varchar(41) NOT NULL DEFAULT '',
  `Admin` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Add_Files` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Delete_Files` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Edit_Files` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Add_Objects` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Delete_Objects` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Edit_Objects` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Add_Partitions` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Delete_Partitions` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Edit_Partitions` tinyint(1) NOT NULL DEFAULT 1,
  `Allow_Settings` tinyint(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (`User_Id`),
  UNIQUE KEY `User_Id` (`User_Id`),
  UNIQUE KEY `User_X_Name` (`User_Name`)
) ENGINE=InnoDB AUTO_INCREMENT=2 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Mood` (
  `Mood_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Mood_Name` varchar(255) DEFAULT NULL,
  `Mood_Value` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`Mood_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Partition` (
  `Partition_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Partition_FId` int(11) DEFAULT NULL,
  `Partition_Name` varchar(255) DEFAULT NULL,
  `Partition_Folder` varchar(4096) DEFAULT NULL,
  `Partition_Synch` tinyint(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (`Partition_Id`)
) ENGINE=InnoDB AUTO_INCREMENT=2 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Producer` (
  `Producer_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Producer_Name` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`Producer_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Rate` (
  `Rate_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Rate_Name` varchar(255) DEFAULT NULL,
  `Rate_Value` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`Rate_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Sex` (
  `Sex_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Sex_Name` varchar(63) DEFAULT NULL,
  PRIMARY KEY (`Sex_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Style` (
  `Style_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Style_Name` varchar(63) DEFAULT NULL,
  PRIMARY KEY (`Style_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Temp` (
  `Temp_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Temp_Name` varchar(255) DEFAULT NULL,
  `Temp_Value` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`Temp_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `TextAuthor` (
  `TextAuthor_Id` int(11) NOT NULL AUTO_INCREMENT,
  `TextAuthor_Name` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`TextAuthor_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Type` (
  `Type_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Type_Name` varchar(63) DEFAULT NULL,
  PRIMARY KEY (`Type_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

CREATE TABLE `Ini` (
  `Name` VARCHAR(64) NOT NULL,
  `Value` TEXT DEFAULT NULL,
  PRIMARY KEY (`Name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_520_ci;

INSERT INTO `Setting` (`DB_Type`, `DB_Version`) VALUES ('talvenor', '3.1.0');

SET FOREIGN_KEY_CHECKS = @OLD_FOREIGN_KEY_CHECKS;
