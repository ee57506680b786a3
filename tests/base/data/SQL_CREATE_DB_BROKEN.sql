-- A schema script that fails half-way: two tables are made, then one of them again.
CREATE TABLE `Setting` (
  `DB_Type` varchar(32) DEFAULT NULL,
  `DB_Version` varchar(16) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

INSERT INTO `Setting` (`DB_Type`, `DB_Version`) VALUES ('talvenor', '3.1.0');

CREATE TABLE `Album` (
  `Album_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Album_Name` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`Album_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE `Album` (`Album_Id` int(11));
